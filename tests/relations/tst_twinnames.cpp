// The relation editors over look-alike names: the delete buttons of the table, index,
// trigger and constraint editors, their re-creations, the table's ALTER of one column and
// its re-creation with the grants it gives back, a new index named in quotes, and the
// script output of tables, indexes, triggers, constraints and policies replayed. After
// each, the catalog shows exactly the chosen object changed; its twin and victim did not.
#include "relations/twinfixture.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "relations/fconst.h"
#include "relations/fddlprev.h"
#include "relations/findex.h"
#include "relations/frapartition.h"
#include "relations/ftable.h"
#include "relations/ftrigger.h"
#include "relations/relations.h"
#include "relations/tablesql.h"
#include "support/activeframe.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using testdb::TwinName;
using testsupport::ScopedValue;

namespace {

class RelationTwins : public TwinEditorTest {
protected:
    void SetUp() override
    {
        TwinEditorTest::SetUp();
        RegisterRelationEditors();
    }
    TfrmObjectEditor *open(int Code, const QString &Name, const QString &Table = QString())
    {
        return qobject_cast<TfrmObjectEditor *>(
            conn->OpenObject(Code, u"w"_s, Name, omDefine, false, 0, -1, Table));
    }
    // "w.table.name", the key of a trigger, constraint or policy of a table.
    static QString subPath(const QString &Table, const QString &Name)
    {
        return path(Table) + u"."_s + db->scalar(u"SELECT quote_ident("_s + QuoteLiteral(Name) + u")"_s);
    }
    // The name of the column an index or a constraint of w.host is on.
    static QString keyColumn(const QString &Sql, const QString &Name)
    {
        return db->scalar(Sql.arg(QuoteLiteral(Name)));
    }
};

const QString IndexColumnSql = uR"(SELECT a.attname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid
    JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = x.indkey[0]
    WHERE i.relnamespace = 'w'::regnamespace AND i.relname = %1)"_s;
const QString ConstraintColumnSql = uR"(SELECT a.attname FROM pg_constraint k
    JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1]
    WHERE k.connamespace = 'w'::regnamespace AND k.conname = %1)"_s;

TEST_F(RelationTwins, DeleteButtonsDropTheChosenObjectOnly)
{
    const QString trigger = u"CREATE FUNCTION w.trgf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$; "_s;
    for (const TwinName &t : testdb::twinNames()) {
        const QString N = sq(t.name), T = sq(t.twin);
        const struct {
            const char *kind;
            int code;
            QString sql;
            QString table;
            QString path;
        } kinds[] = {
            {"table", otTable, u"CREATE TABLE w.%1 (a int); CREATE TABLE w.%2 (a int);"_s.arg(N, T), QString(),
             path(t.name)},
            {"index", otIndex, u"CREATE TABLE w.host (c int); CREATE INDEX %1 ON w.host (c); CREATE INDEX %2 ON w.host (c);"_s.arg(N, T),
             QString(), path(t.name)},
            {"trigger", otTrigger,
             trigger + u"CREATE TABLE w.host (c int); CREATE TRIGGER %1 BEFORE INSERT ON w.host FOR EACH ROW EXECUTE FUNCTION w.trgf(); "
                       "CREATE TRIGGER %2 BEFORE INSERT ON w.host FOR EACH ROW EXECUTE FUNCTION w.trgf();"_s.arg(N, T),
             u"host"_s, subPath(u"host"_s, t.name)},
            {"constraint", otConstraint,
             u"CREATE TABLE w.host (c int, CONSTRAINT %1 CHECK (c > 0), CONSTRAINT %2 CHECK (c > 1));"_s.arg(N, T), u"host"_s,
             subPath(u"host"_s, t.name)},
        };
        for (const auto &k : kinds) {
            const QString what = QString::fromLatin1(k.kind) + u" "_s + QString::fromUtf8(t.label);
            makeSchema(k.sql);
            const testdb::CatalogSnapshot before = snapshot();
            TfrmObjectEditor *e = open(k.code, t.name, k.table);
            ASSERT_NE(e, nullptr) << what.toStdString();
            pressDelete(e);
            EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s) << what.toStdString();
            expectOnly(before, {k.path}, what);
            closeEditors();
        }
    }
}

TEST_F(RelationTwins, RecompiledIndexesTriggersAndConstraintsAreTheChosenOnes)
{
    for (const TwinName &t : testdb::twinNames()) {
        const QString N = sq(t.name), T = sq(t.twin);
        const QString what = QString::fromUtf8(t.label);

        // The index on the column of its name, made unique: dropped and created again on
        // that column.
        makeSchema(u"CREATE TABLE w.host (%1 int, %2 int); CREATE INDEX %1 ON w.host (%1); "
                   "CREATE INDEX %2 ON w.host (%2);"_s.arg(N, T));
        testdb::CatalogSnapshot before = snapshot();
        auto *ie = qobject_cast<TfrmIndex *>(open(otIndex, t.name));
        ASSERT_NE(ie, nullptr) << what.toStdString();
        ie->chkUnique->click();
        TCompiled compiled = compileWithPreview(ie);
        expectSentAsShown(compiled, u"index "_s + what);
        expectOnly(before, {path(t.name)}, u"index "_s + what);
        EXPECT_EQ(keyColumn(IndexColumnSql, t.name), t.name) << what.toStdString();
        closeEditors();

        // The trigger with another event: dropped and created again.
        makeSchema(u"CREATE FUNCTION w.trgf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$; "
                   "CREATE TABLE w.host (c int); "
                   "CREATE TRIGGER %1 BEFORE INSERT ON w.host FOR EACH ROW EXECUTE FUNCTION w.trgf(); "
                   "CREATE TRIGGER %2 BEFORE INSERT ON w.host FOR EACH ROW EXECUTE FUNCTION w.trgf();"_s.arg(N, T));
        before = snapshot();
        auto *te = qobject_cast<TfrmTrigger *>(open(otTrigger, t.name, u"host"_s));
        ASSERT_NE(te, nullptr) << what.toStdString();
        te->chkUpdate->click();
        compiled = compileWithPreview(te);
        expectSentAsShown(compiled, u"trigger "_s + what);
        expectOnly(before, {subPath(u"host"_s, t.name)}, u"trigger "_s + what);
        closeEditors();

        // The unique constraint on the column of its name, compiled as it is: dropped and
        // added again on that column, its index with it.
        makeSchema(u"CREATE TABLE w.host (%1 int, %2 int); "
                   "ALTER TABLE w.host ADD CONSTRAINT %1 UNIQUE (%1), ADD CONSTRAINT %2 UNIQUE (%2);"_s.arg(N, T));
        before = snapshot();
        auto *ce = qobject_cast<TfrmConst *>(open(otConstraint, t.name, u"host"_s));
        ASSERT_NE(ce, nullptr) << what.toStdString();
        ce->SetModified(true);
        compiled = compileWithPreview(ce);
        expectSentAsShown(compiled, u"constraint "_s + what);
        expectOnly(before, {subPath(u"host"_s, t.name), path(t.name)}, u"constraint "_s + what);
        EXPECT_EQ(keyColumn(ConstraintColumnSql, t.name), t.name) << what.toStdString();
        closeEditors();
    }
}

TEST_F(RelationTwins, TheTablesAlterChangesTheColumnTheUserEdited)
{
    // A comment with a quote and a backslash, whatever the session takes a backslash for.
    const QString comment = u"it's a \\ back"_s;
    for (const TwinName &t : testdb::twinNames())
        for (const char *conforming : {"on", "off"}) {
            const QString what = QString::fromUtf8(t.label) + u", standard_conforming_strings "_s
                                 + QLatin1String(conforming);
            makeSchema(u"CREATE TABLE w.host (%1 int, %2 int);"_s.arg(sq(t.name), sq(t.twin)));
            conn->dbsMain.ExecSQL(u"SET standard_conforming_strings = "_s + QLatin1String(conforming));
            const testdb::CatalogSnapshot before = snapshot();
            auto *e = qobject_cast<TfrmTable *>(open(otTable, u"host"_s));
            ASSERT_NE(e, nullptr) << what.toStdString();
            int row = -1;
            for (int r = 1; r < e->grdColumn->RowCount(); ++r)
                if (e->grdColumn->Cells(cgName, r) == t.name)
                    row = r;
            ASSERT_GT(row, 0) << what.toStdString();
            e->grdColumn->SetEditText(cgComment, row, comment);
            e->grdColumn->SetEditText(cgDefault, row, u"7"_s);
            const TCompiled compiled = compileWithPreview(e);
            expectSentAsShown(compiled, what);
            expectOnly(before, {subPath(u"host"_s, t.name)}, what);
            EXPECT_EQ(db->scalar(u"SELECT col_description('w.host'::regclass, attnum) || '|' || "
                                 "pg_get_expr(adbin, adrelid) FROM pg_attribute JOIN pg_attrdef ON adrelid = attrelid "
                                 "AND adnum = attnum WHERE attrelid = 'w.host'::regclass AND attname = "_s
                                 + QuoteLiteral(t.name)),
                      comment + u"|7"_s)
                << what.toStdString();
            conn->dbsMain.ExecSQL(u"RESET standard_conforming_strings"_s);
            closeEditors();
        }
}

TEST_F(RelationTwins, ARecreatedTableIsTheChosenOneWithItsRowsAndItsGrants)
{
    const ScopedValue backup(Option.BackupData, true);
    const QString grants = uR"(SELECT string_agg(pg_get_userbyid(e.grantee) || ':' || e.privilege_type, ','
        ORDER BY 1) FROM pg_class c, aclexplode(c.relacl) e WHERE c.oid = %1::regclass AND e.grantee <> c.relowner)"_s;
    for (const TwinName &t : testdb::twinNames()) {
        const QString N = sq(t.name), T = sq(t.twin);
        const QString what = QString::fromUtf8(t.label);
        // A privilege for the role of the name and one for the role of the twin name.
        const QString roleN = role(t.name, u"h42r_"_s), roleT = role(t.twin, u"h42r_"_s);
        makeSchema(u"CREATE TABLE w.%1 (a int, b int); CREATE TABLE w.%2 (a int, b int); "
                   "INSERT INTO w.%1 VALUES (1, 2); INSERT INTO w.%2 VALUES (3, 4); "
                   "GRANT SELECT ON w.%1 TO %3; GRANT INSERT ON w.%1 TO %4; GRANT UPDATE ON w.%2 TO %3;"_s
                       .arg(N, T, sq(roleN), sq(roleT)));
        const QString table = QuoteLiteral(u"w."_s + N);
        const QString grantsBefore = db->scalar(grants.arg(table));
        const qint64 oidBefore = oidOf(u"SELECT "_s + table + u"::regclass::oid"_s);
        const testdb::CatalogSnapshot before = snapshot();

        auto *e = qobject_cast<TfrmTable *>(open(otTable, t.name));
        ASSERT_NE(e, nullptr) << what.toStdString();
        e->grdColumn->FocusCell(cgName, 2);
        e->actColUpExecute();
        const TCompiled compiled = compileWithPreview(e);
        expectSentAsShown(compiled, what);
        expectOnly(before, {path(t.name)}, what);
        EXPECT_NE(oidOf(u"SELECT "_s + table + u"::regclass::oid"_s), oidBefore) << what.toStdString();
        EXPECT_EQ(db->scalar(u"SELECT b || ',' || a FROM w."_s + N), u"2,1"_s) << what.toStdString();
        EXPECT_EQ(db->scalar(grants.arg(table)), grantsBefore) << what.toStdString();
        closeEditors();
    }
}

// The partition page's 新規作成 offers only what the server can make: below a partition that
// is not partitioned itself nothing, disabled with the reason; below a partitioned partition
// a sub-partition of exactly that one. Right clicks and the menu's item as the user takes them.
TEST_F(RelationTwins, ThePartitionPageMakesTablesOnlyWhereTheServerTakesThem)
{
    for (const TwinName &t : testdb::twinNames()) {
        const QString N = sq(t.name), T = sq(t.twin);
        const QString what = QString::fromUtf8(t.label);
        // N: a partition partitioned itself; T: a plain partition beside it.
        makeSchema(u"CREATE TABLE w.top (y int, k int) PARTITION BY RANGE (y); "
                   "CREATE TABLE w.%1 PARTITION OF w.top FOR VALUES FROM (2025) TO (2026) PARTITION BY LIST (k); "
                   "CREATE TABLE w.%2 PARTITION OF w.top FOR VALUES FROM (2024) TO (2025);"_s.arg(N, T));
        const testdb::CatalogSnapshot before = snapshot();
        auto *e = qobject_cast<TfrmTable *>(open(otTable, u"top"_s));
        ASSERT_NE(e, nullptr) << what.toStdString();
        e->SubWindow()->showMaximized();
        ASSERT_TRUE(activate(e));
        TfraPartition *page = e->fraPartition;
        testsupport::showPageOf(page->lstTables);
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->lstTables->topLevelItemCount() > 0; }, testsupport::kActiveWaitMs));
        const auto node = [page](const QString &Table) -> QTreeWidgetItem * {
            for (QTreeWidgetItemIterator it(page->lstTables); *it; ++it)
                if (TfraPartition::NodeSchema(*it) == u"w"_s && TfraPartition::NodeTable(*it) == Table)
                    return *it;
            return nullptr;
        };
        // The menu of a node, opened by a right click on it.
        const auto menuOn = [&](const QString &Table) {
            QTreeWidgetItem *item = node(Table);
            EXPECT_NE(item, nullptr) << Table.toStdString();
            if (!item)
                return false;
            const QRect rect = page->lstTables->visualItemRect(item);
            testsupport::click(page->lstTables->viewport(), QPoint(rect.left() + 40, rect.center().y()), Qt::RightButton);
            return QTest::qWaitFor([page] { return page->popTables->isVisible(); }, testsupport::kActiveWaitMs);
        };
        // Whatever dialog comes up meanwhile is counted and cancelled.
        int dialogs = 0;
        QTimer cancelDialogs;
        cancelDialogs.setInterval(10);
        QObject::connect(&cancelDialogs, &QTimer::timeout, [&dialogs] {
            if (auto *d = qobject_cast<TfrmInheritTable *>(QApplication::activeModalWidget())) {
                ++dialogs;
                d->btnCancel->click();
            }
        });

        ASSERT_TRUE(menuOn(t.twin)) << what.toStdString();
        EXPECT_FALSE(page->actNewTable->isEnabled()) << what.toStdString();
        EXPECT_EQ(page->actNewTable->toolTip(), NoTableBelowPartitionText()) << what.toStdString();
        cancelDialogs.start();
        testsupport::click(page->popTables, page->popTables->actionGeometry(page->actNewTable).center());
        QTest::qWait(50);
        cancelDialogs.stop();
        EXPECT_EQ(dialogs, 0) << what.toStdString() << ": the dialog of a CREATE the server refuses";
        if (page->popTables->isVisible())
            testsupport::keyTo(page->popTables, Qt::Key_Escape);

        // Below the partitioned partition: a sub-partition of it, and of nothing else.
        ASSERT_TRUE(menuOn(t.name)) << what.toStdString();
        EXPECT_TRUE(page->actNewTable->isEnabled()) << what.toStdString();
        EXPECT_TRUE(page->actNewTable->toolTip().isEmpty() || page->actNewTable->toolTip() == page->actNewTable->text())
            << what.toStdString();
        QString title;
        testsupport::whenModalShows<TfrmInheritTable>([&title](TfrmInheritTable *d) {
            title = d->windowTitle();
            d->txtTable->setText(u"sub"_s);
            d->txtValues->setText(u"1, 2"_s);
            testsupport::click(d->btnOK);
        });
        testsupport::click(page->popTables, page->popTables->actionGeometry(page->actNewTable).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return node(u"sub"_s) != nullptr; }, testsupport::kActiveWaitMs))
            << what.toStdString();
        EXPECT_EQ(title, u"パーティションの作成"_s) << what.toStdString();
        EXPECT_EQ(db->scalar(u"SELECT inhparent::regclass::text || ' ' || pg_get_expr(c.relpartbound, c.oid) "
                             "FROM pg_inherits JOIN pg_class c ON c.oid = inhrelid WHERE inhrelid = 'w.sub'::regclass"_s),
                  path(t.name) + u" FOR VALUES IN (1, 2)"_s)
            << what.toStdString();
        expectOnly(before, {path(u"sub"_s)}, what);
        closeEditors();
    }
}

// An index re-made through its editor over twin names of schema, table, index and column:
// the chosen index alone is dropped and made again, and gets back what it carried (its
// comment, the table's CLUSTER mark and replica identity, the statistics targets of its
// expression columns at their new places); its twins in its own schema and in the twin
// schema keep theirs. Each round as the user works: a column clicked over or a key typed,
// 作成 from the menu, the preview's OK.
TEST_F(RelationTwins, ARecreatedIndexGetsBackWhatItCarriedAndItsTwinsKeepTheirs)
{
    // What psql reads of an index: comment, CLUSTER mark, the index's and the table's
    // replica identity, its columns' statistics targets.
    const auto marks = [](const QString &Schema, const QString &Index) {
        return db->scalar(uR"(SELECT concat_ws(' | ', coalesce(obj_description(i.oid, 'pg_class'), '-'),
                x.indisclustered, x.indisreplident, t.relreplident,
                coalesce((SELECT string_agg(a.attnum || ':' || a.attstattarget, ',' ORDER BY a.attnum)
                          FROM pg_attribute a WHERE a.attrelid = i.oid AND a.attstattarget >= 0), '-'))
            FROM pg_class i JOIN pg_index x ON x.indexrelid = i.oid JOIN pg_class t ON t.oid = x.indrelid
            WHERE i.relnamespace = %1::regnamespace AND i.relname = %2)"_s
                              .arg(QuoteLiteral(sq(Schema)), QuoteLiteral(Index)));
    };
    for (const TwinName &t : testdb::twinNames()) {
        const QString N = sq(t.name), T = sq(t.twin);
        const QString what = QString::fromUtf8(t.label);
        // In each of the schemas N and T, the index N on the table tN and the index T on the
        // table tT, each table with the columns N and T. The template's %1 is the table, %2
        // the index alone, %3 and %4 the columns, %5 the index with its schema.
        const auto build = [&](const QString &Template) {
            QString sql = u"DROP SCHEMA IF EXISTS %1 CASCADE; DROP SCHEMA IF EXISTS %2 CASCADE; "
                          "CREATE SCHEMA %1; CREATE SCHEMA %2; "_s.arg(N, T);
            for (const QString &schema : {N, T})
                for (const QString &name : {t.name, t.twin})
                    sql += Template.arg(schema + u"."_s + sq(marked(name, u"t"_s)), sq(name), N, T,
                                        schema + u"."_s + sq(name));
            makeSchema(sql);
        };
        const auto twinMarks = [&] {
            return QStringList{marks(t.name, t.twin), marks(t.twin, t.name), marks(t.twin, t.twin)};
        };
        const QStringList changed = {path(t.name, t.name), path(t.name, marked(t.name, u"t"_s))};
        const auto recreate = [&](const std::function<void(TfrmIndex *)> &Change) {
            auto *e = qobject_cast<TfrmIndex *>(conn->OpenObject(otIndex, t.name, t.name, omDefine, false, 0, -1, {}));
            ASSERT_NE(e, nullptr) << what.toStdString();
            ASSERT_TRUE(activate(e));
            Change(e);
            const ScopedValue show(Option.ShowDDL, true);
            testsupport::whenModalShows<TfrmDDLPreview>([](TfrmDDLPreview *p) { testsupport::click(p->btnOK); });
            const qsizetype asked = sink.requests().size();
            ASSERT_TRUE(testsupport::chooseMenuItem(*frame, u"actCompile"_s));
            EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Current() == nullptr; }, testsupport::kActiveWaitMs));
            EXPECT_EQ(sink.requests().size(), asked) << what.toStdString() << ": " << sink.last().Text.toStdString();
            EXPECT_FALSE(e->Modified()) << what.toStdString();
            closeEditors();
        };

        // The table's replica identity and CLUSTER index, a NOT NULL column clicked over.
        build(u"CREATE TABLE %1 (%3 int NOT NULL, %4 int NOT NULL); CREATE UNIQUE INDEX %2 ON %1 (%3); "
              "ALTER TABLE %1 REPLICA IDENTITY USING INDEX %2; CLUSTER %1 USING %2; COMMENT ON INDEX %5 IS 'c';"_s);
        testdb::CatalogSnapshot before = snapshot();
        QStringList kept = twinMarks();
        recreate([&](TfrmIndex *e) {
            testsupport::showPageOf(e->lstTabCol);
            e->lstTabCol->clearSelection();
            testsupport::click(e->lstTabCol->viewport(), e->lstTabCol->visualItemRect(e->lstTabCol->item(1)).center());
            testsupport::click(e->btnIns);
            EXPECT_EQ(e->lstIdxCol->count(), 2) << what.toStdString();
        });
        expectOnly(before, changed, u"replica identity "_s + what);
        EXPECT_EQ(marks(t.name, t.name).toStdString(), "c | t | t | i | -") << what.toStdString();
        const auto qi = [](const QString &Name) { return db->scalar(u"SELECT quote_ident(%1)"_s.arg(QuoteLiteral(Name))); };
        EXPECT_EQ(db->scalar(u"SELECT pg_get_indexdef(%1::regclass)"_s.arg(QuoteLiteral(N + u"."_s + N))).toStdString(),
                  (u"CREATE UNIQUE INDEX "_s + qi(t.name) + u" ON "_s + qi(t.name) + u"."_s + qi(marked(t.name, u"t"_s))
                   + u" USING btree ("_s + qi(t.name) + u", "_s + qi(t.twin) + u")"_s)
                      .toStdString())
            << what.toStdString();
        EXPECT_EQ(twinMarks(), kept) << what.toStdString();

        // Statistics targets of expression columns, the twin column typed before them.
        build(u"CREATE TABLE %1 (%3 int, %4 int); CREATE INDEX %2 ON %1 ((%3 + 1), (%4 * 2)); "
              "ALTER INDEX %5 ALTER COLUMN 1 SET STATISTICS 11; ALTER INDEX %5 ALTER COLUMN 2 SET STATISTICS 22; "
              "COMMENT ON INDEX %5 IS E'it''s \\\\';"_s);
        before = snapshot();
        kept = twinMarks();
        recreate([&](TfrmIndex *e) {
            testsupport::showPageOf(e->txtFunc);
            testsupport::click(e->txtFunc);
            testsupport::keyTo(e, Qt::Key_Home, Qt::ControlModifier);
            testsupport::typeTextTo(e, T + u", "_s);
        });
        expectOnly(before, changed, u"statistics "_s + what);
        EXPECT_EQ(marks(t.name, t.name).toStdString(), "it's \\ | f | f | d | 2:11,3:22") << what.toStdString();
        EXPECT_EQ(twinMarks(), kept) << what.toStdString();
        db->exec(u"DROP SCHEMA IF EXISTS %1 CASCADE; DROP SCHEMA IF EXISTS %2 CASCADE"_s.arg(N, T));
    }
}

TEST_F(RelationTwins, ANewIndexTypedInQuotesIsMadeUnderThatName)
{
    for (const TwinName &t : testdb::twinNames()) {
        const QString what = QString::fromUtf8(t.label);
        makeSchema(u"CREATE TABLE w.host (c int); CREATE INDEX %1 ON w.host (c);"_s.arg(sq(t.twin)));
        const testdb::CatalogSnapshot before = snapshot();
        auto *e = qobject_cast<TfrmIndex *>(open(otIndex, QString()));
        ASSERT_NE(e, nullptr) << what.toStdString();
        e->cmbSchema->setCurrentText(u"w"_s);
        e->cmbSchemaExit();
        e->cmbTableName->setCurrentText(u"host"_s);
        e->cmbTableNameExit();
        e->txtName->setText(sq(t.name));
        e->lstTabCol->item(0)->setSelected(true);
        e->btnInsClick();
        const TCompiled compiled = compileWithPreview(e);
        expectSentAsShown(compiled, what);
        expectOnly(before, {path(t.name)}, what);
        EXPECT_FALSE(e->IsNew()) << what.toStdString();
        // Made, the window shows the index's own name and works on it.
        EXPECT_EQ(e->txtName->text(), t.name) << what.toStdString();
        closeEditors();
    }
}

TEST_F(RelationTwins, ScriptOutputWritesTheChosenObject)
{
    const ScopedValue insert(ScriptOption.Insert, false);
    const ScopedValue withIndexes(ScriptOption.Index, false);
    // A comment with a quote and a backslash.
    const QString comment = u"E'it''s a \\\\ back'"_s;
    const QString trigger = u"CREATE FUNCTION w.trgf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$; "_s;
    for (const TwinName &t : testdb::twinNames()) {
        const QString N = sq(t.name), T = sq(t.twin);
        const QString what = QString::fromUtf8(t.label);
        const struct {
            const char *kind;
            int code;
            QString sql;
            QString table;
            QString drop;
            QString path;
        } kinds[] = {
            {"table", otTable,
             u"CREATE TABLE w.%1 (%1 int, %2 int); CREATE TABLE w.%2 (%1 int, %2 int); "
             "COMMENT ON TABLE w.%1 IS %3; COMMENT ON COLUMN w.%1.%1 IS %3;"_s.arg(N, T, comment),
             QString(), u"DROP TABLE w."_s + N, path(t.name)},
            {"index", otIndex,
             u"CREATE TABLE w.host (%1 int, %2 int); CREATE INDEX %1 ON w.host (%1); CREATE INDEX %2 ON w.host (%2);"_s
                 .arg(N, T),
             QString(), u"DROP INDEX w."_s + N, path(t.name)},
            {"trigger", otTrigger,
             trigger + u"CREATE TABLE w.host (c int); "
                       "CREATE TRIGGER %1 BEFORE INSERT ON w.host FOR EACH ROW EXECUTE FUNCTION w.trgf(); "
                       "CREATE TRIGGER %2 BEFORE INSERT ON w.host FOR EACH ROW EXECUTE FUNCTION w.trgf(); "
                       "COMMENT ON TRIGGER %1 ON w.host IS %3;"_s.arg(N, T, comment),
             u"host"_s, u"DROP TRIGGER "_s + N + u" ON w.host"_s, subPath(u"host"_s, t.name)},
            {"constraint", otConstraint,
             u"CREATE TABLE w.host (%1 int, %2 int); "
             "ALTER TABLE w.host ADD CONSTRAINT %1 CHECK (%1 > 0), ADD CONSTRAINT %2 CHECK (%2 > 0);"_s.arg(N, T),
             u"host"_s, u"ALTER TABLE w.host DROP CONSTRAINT "_s + N, subPath(u"host"_s, t.name)},
            {"policy", otPolicy,
             u"CREATE TABLE w.host (%1 int, %2 int); "
             "CREATE POLICY %1 ON w.host USING (%1 > 0); CREATE POLICY %2 ON w.host USING (%2 > 0);"_s.arg(N, T),
             u"host"_s, u"DROP POLICY "_s + N + u" ON w.host"_s, subPath(u"host"_s, t.name)},
        };
        for (const auto &k : kinds) {
            const QString kind = QString::fromLatin1(k.kind) + u" "_s + what;
            makeSchema(k.sql);
            const QString script = exported(k.code, u"w"_s, t.name, -1, k.table);
            ASSERT_FALSE(script.trimmed().isEmpty()) << kind.toStdString();
            expectScriptReplays(script, k.drop, {k.path}, kind);
        }
    }
}

} // namespace
