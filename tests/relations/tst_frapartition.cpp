// The inheritance page on a small editor against the test server: the family trees with
// their counts and colours, the objects of the chosen table, the actions' enabled states,
// opening and creating objects through the connection window, the inherited-table dialog,
// and drops (a trigger function by its own identity).
#include "relations/frapartition.h"
#include "support/trace.h"

#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "relations/pagefixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A connection window on the suite's session: runs what it is given there, and records
// the statements and the objects it is asked to open.
class Connection : public testsupport::FakeDBForm {
public:
    using FakeDBForm::FakeDBForm;
    struct Open {
        int kind;
        QString schema, name;
        qint64 oid;
        QString table;
        bool operator==(const Open &) const = default;
    };
    QList<Open> opened;
    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                        bool ShowRefObject, int DefTopRecord, qint64 p_intOID, const QString &p_strTblNm) override
    {
        Q_UNUSED(OpenMode);
        Q_UNUSED(ShowRefObject);
        Q_UNUSED(DefTopRecord);
        opened.append({ObjectType, Schema, ObjectName, p_intOID, p_strTblNm});
        return nullptr;
    }
    void ExecuteSQL(const QString &sql) override
    {
        statements.append(sql);
        TDBQuery query(connection);
        query.SetParamCreate(false);
        query.ExecSQL(sql);
    }
};

// The tree as lines of text (indented by level), each node followed by its sub-items.
QStringList rows(const QTreeWidget *tree)
{
    QStringList lines;
    std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *item, int level) {
        QStringList cells{QString(level * 2, u' ') + item->text(0)};
        for (int c = 1; c < tree->columnCount(); ++c)
            cells << item->text(c);
        while (cells.size() > 1 && cells.last().isEmpty())
            cells.removeLast();
        lines << cells.join(u" | "_s);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

QTreeWidgetItem *find(QTreeWidget *tree, const QString &text, int nth = 0)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return nth < found.size() ? found[nth] : nullptr;
}

// Answers the next modal dialog once it is up.
void whenDialogShows(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start();
}

class PartitionFrame : public PageTest<TfraPartition, Connection> {
protected:
    static void SetUpTestSuite()
    {
        SetUpSuite(u"frapartition"_s, uR"sql(
            CREATE SCHEMA app;
            CREATE SCHEMA lib;
            CREATE TABLE app.lone (id int PRIMARY KEY, a int, b int);
            ALTER TABLE app.lone ADD CONSTRAINT lone_a_check CHECK (a > 0);
            ALTER TABLE app.lone ADD CONSTRAINT "Alpha_uq" UNIQUE (a);
            CREATE INDEX lone_ba ON app.lone (b, a);
            CREATE INDEX lone_expr ON app.lone ((lower(b::text)));
            CREATE UNIQUE INDEX lone_ui ON app.lone (b);
            -- Foreign keys of other tables name lone's indexes: they stay lone's own.
            CREATE TABLE app.ref1 (a int REFERENCES app.lone (a));
            CREATE TABLE app.ref2 (b int REFERENCES app.lone (b));
            CREATE FUNCTION lib.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
            CREATE FUNCTION app.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
            CREATE FUNCTION lib.trg(n int) RETURNS int LANGUAGE sql AS 'SELECT n';
            CREATE TRIGGER lone_t BEFORE INSERT ON app.lone FOR EACH ROW EXECUTE FUNCTION lib.trg();
            CREATE TABLE app.p1 (id int);
            CREATE TABLE app.p2 (id int);
            CREATE TABLE app.kid () INHERITS (app.p1, app.p2);
            CREATE TABLE app.grandkid () INHERITS (app.kid);
            CREATE TABLE app."Part" (id int, d date) PARTITION BY RANGE (d);
            CREATE TABLE app."Part_2026" PARTITION OF app."Part" FOR VALUES FROM ('2026-01-01') TO ('2027-01-01');
            CREATE VIEW app.v AS SELECT 1 AS x;
            CREATE TABLE app.lp (c text) PARTITION BY LIST (c);
            CREATE TABLE app.hp (id int) PARTITION BY HASH (id);
        )sql"_s);
    }
    QString pageCaption() const override { return u"パーティション"_s; }
    TfraPartition *show(const QString &schema, const QString &table)
    {
        editor->page->prcShowData(schema, table);
        return editor->page;
    }
    QString oidOf(const QString &name) const
    {
        return fresh->scalar(u"SELECT '%1'::regclass::oid"_s.arg(name));
    }
};

TEST_F(PartitionFrame, TheControls)
{
    TfraPartition *f = editor->page;
    const struct {
        QTreeWidget *tree;
        QStringList captions;
        QList<int> widths;
    } trees[] = {
        {f->lstTables,
         {u"パーティションテーブル"_s, u"OID"_s, u"主キー"_s, u"制約"_s, u"インデックス"_s, u"トリガー"_s, u"テーブルスペース"_s},
         {340, 60, 68, 80, 120, 80, 140}},
        {f->lstConst, {u"名前"_s, u"OID"_s, u"種別"_s, u"パラメータ"_s}, {260, 60, 90}},
    };
    for (const auto &t : trees) {
        ASSERT_EQ(t.tree->columnCount(), t.captions.size());
        for (int i = 0; i < t.captions.size(); ++i)
            EXPECT_EQ(t.tree->headerItem()->text(i), t.captions[i]);
        for (int i = 0; i < t.widths.size(); ++i)
            EXPECT_EQ(t.tree->columnWidth(i), t.widths[i]) << t.captions[i].toStdString();
    }
    const struct {
        const char *name, *caption;
    } actions[] = {{"actOpenTable", "開く"},   {"actNewTable", "新規作成"}, {"actDeleteTable", "削除"},
                   {"actOpenConst", "開く"},   {"actNewConst", "新規作成"}, {"actDeleteConst", "削除"}};
    for (const auto &a : actions) {
        auto *action = f->findChild<QAction *>(QString::fromLatin1(a.name));
        ASSERT_NE(action, nullptr) << a.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(a.caption)) << a.name;
        EXPECT_FALSE(action->isEnabled()) << a.name << " before anything is shown";
    }
    EXPECT_EQ(f->popTables->actions(), (QList<QAction *>{f->actOpenTable, f->actNewTable, f->actDeleteTable}));
    EXPECT_EQ(f->popConst->actions(), (QList<QAction *>{f->actOpenConst, f->actNewConst, f->actDeleteConst}));
    EXPECT_NE(f->findChild<QLabel *>(u"lblSelTable"_s), nullptr);
    // "パラメータ" takes the rest of the width, less 20, whatever size the page gets.
    for (const int width : {900, 1300}) {
        editor->resize(width, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(f->lstConst->columnWidth(3), f->lstConst->viewport()->width() - 410 - 20) << width;
    }
}

TEST_F(PartitionFrame, ALoneTableWithItsCountsAndObjects)
{
    TfraPartition *f = show(u"app"_s, u"lone"_s);
    EXPECT_EQ(rows(f->lstTables), QStringList{u"app.lone | %1 | ○ | 3 | 3 | 1 | pg_default"_s.arg(oidOf(u"app.lone"_s))});
    EXPECT_EQ(f->lstTables->topLevelItem(0)->foreground(0).color(), QColor(Qt::blue));
    EXPECT_EQ(f->lblSelTable->text(), u"app.lone"_s);
    const QString fn = fresh->scalar(u"SELECT 'lib.trg()'::regprocedure::oid"_s);
    const auto oid = [this](const QString &sql) { return fresh->scalar(sql); };
    EXPECT_EQ(rows(f->lstConst),
              (QStringList{
                  u"CONSTRAINT"_s,
                  u"  lone_pkey | %1 | PRIMARY KEY | (id)"_s.arg(oid(u"SELECT oid FROM pg_constraint WHERE conname = 'lone_pkey'"_s)),
                  u"  Alpha_uq | %1 | UNIQUE | (a)"_s.arg(oid(u"SELECT oid FROM pg_constraint WHERE conname = 'Alpha_uq'"_s)),
                  u"  lone_a_check | %1 | CHECK | (a > 0)"_s.arg(oid(u"SELECT oid FROM pg_constraint WHERE conname = 'lone_a_check'"_s)),
                  u"INDEX"_s,
                  u"  lone_ba | %1 | NONUNIQUE INDEX | a,b"_s.arg(oidOf(u"app.lone_ba"_s)),
                  u"  lone_expr | %1 | NONUNIQUE INDEX | lower((b)::text)"_s.arg(oidOf(u"app.lone_expr"_s)),
                  u"  lone_ui | %1 | UNIQUE INDEX | b"_s.arg(oidOf(u"app.lone_ui"_s)),
                  u"TRIGGER"_s,
                  u"  lone_t | %1 | TRIGGER"_s.arg(oid(u"SELECT oid FROM pg_trigger WHERE tgname = 'lone_t'"_s)),
                  u"  trg | %1 | T.FUNCTION"_s.arg(fn),
              }));
    // The host's own table is selected and cannot be dropped from here.
    EXPECT_EQ(f->lstTables->currentItem(), f->lstTables->topLevelItem(0));
    EXPECT_TRUE(f->actOpenTable->isEnabled());
    EXPECT_TRUE(f->actNewTable->isEnabled());
    EXPECT_FALSE(f->actDeleteTable->isEnabled());
}

TEST_F(PartitionFrame, FamiliesOfAChildWithTwoParents)
{
    // The host's own family comes first; the family of the parent it reaches second.
    const struct {
        const char *table;
        const char *expected;
    } cases[] = {
        {"kid", "app.p1|  app.kid|    app.grandkid|app.p2|  app.kid|    app.grandkid"},
        {"grandkid", "app.p1|  app.kid|    app.grandkid|app.p2|  app.kid|    app.grandkid"},
        {"p2", "app.p2|  app.kid|    app.grandkid|app.p1|  app.kid|    app.grandkid"},
    };
    for (const auto &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        TfraPartition *f = show(u"app"_s, table);
        QStringList names;
        for (const QString &row : rows(f->lstTables))
            names << row.section(u" | "_s, 0, 0);
        EXPECT_EQ(names.join(u'|'), QString::fromLatin1(c.expected)) << c.table;
        // Only the host's own table is blue, wherever it appears.
        for (QTreeWidgetItemIterator it(f->lstTables); *it; ++it)
            EXPECT_EQ((*it)->foreground(0).color(),
                      QColor((*it)->text(0) == u"app."_s + table ? Qt::blue : Qt::black))
                << (*it)->text(0).toStdString();
    }
}

TEST_F(PartitionFrame, APartitionedTableAndItsPartitions)
{
    TfraPartition *f = show(u"app"_s, u"Part_2026"_s);
    QStringList names;
    for (const QString &row : rows(f->lstTables))
        names << row.section(u" | "_s, 0, 0);
    EXPECT_EQ(names, (QStringList{u"app.\"Part\""_s, u"  app.\"Part_2026\""_s}));
}

// The page of a partition among 500 sends the same statements as the page of a partition
// among two: nothing is read per partition (bench_tableeditor measures the page, limit 300 ms).
TEST_F(PartitionFrame, OpensOnATableWithFiveHundredPartitionsWithTheStatementsOfASmallOne)
{
    QString sql = u"CREATE TABLE app.big (id int, k int) PARTITION BY LIST (k);"
                  "CREATE TABLE app.small (id int, k int) PARTITION BY LIST (k);"
                  "CREATE TABLE app.small_0 PARTITION OF app.small FOR VALUES IN (0);"
                  "CREATE TABLE app.small_1 PARTITION OF app.small FOR VALUES IN (1);"_s;
    for (int i = 0; i < 500; ++i)
        sql += u"CREATE TABLE app.big_%1 PARTITION OF app.big FOR VALUES IN (%1);"_s.arg(i);
    ASSERT_TRUE(fresh->exec(sql));
    const auto statements = [this](const QString &parent, const QString &table, int children) {
        TfraPartition *f = nullptr;
        const QStringList sent = testsupport::StatementsSent(session, [&] { f = show(u"app"_s, table); });
        EXPECT_EQ(f->lstTables->topLevelItemCount(), 1);
        if (f->lstTables->topLevelItemCount() != 1)
            return QStringList();
        const QTreeWidgetItem *top = f->lstTables->topLevelItem(0);
        EXPECT_EQ(top->text(0), u"app."_s + parent);
        EXPECT_EQ(top->childCount(), children);
        EXPECT_EQ(top->child(children - 1)->text(0), u"app.%1_%2"_s.arg(parent).arg(children - 1));
        EXPECT_EQ(f->lstTables->currentItem()->text(0), u"app."_s + table);
        return sent;
    };
    const QStringList onSmall = statements(u"small"_s, u"small_1"_s, 2);
    EXPECT_FALSE(onSmall.isEmpty());
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(statements(u"big"_s, u"big_%1"_s.arg(round * 100), 500), onSmall) << round;
}

TEST_F(PartitionFrame, SelectingATableListsItsObjects)
{
    TfraPartition *f = show(u"app"_s, u"kid"_s);
    QTreeWidgetItem *p2 = find(f->lstTables, u"app.p2"_s);
    ASSERT_NE(p2, nullptr);
    f->lstTables->setCurrentItem(p2);
    EXPECT_EQ(f->lblSelTable->text(), u"app.p2"_s);
    EXPECT_EQ(f->SelectedTable(), u"p2"_s);
    EXPECT_TRUE(f->actDeleteTable->isEnabled());
    f->lstTables->setCurrentItem(find(f->lstTables, u"app.kid"_s, 1));
    EXPECT_FALSE(f->actDeleteTable->isEnabled()) << "the host's table under its second parent";
    // Roots of the lower tree allow only a new object.
    f->lstConst->setCurrentItem(f->lstConst->topLevelItem(1));
    EXPECT_FALSE(f->actOpenConst->isEnabled());
    EXPECT_TRUE(f->actNewConst->isEnabled());
    EXPECT_FALSE(f->actDeleteConst->isEnabled());
}

TEST_F(PartitionFrame, OpenAndNewGoThroughTheConnectionWindow)
{
    TfraPartition *f = show(u"app"_s, u"lone"_s);
    const int fn = fresh->scalar(u"SELECT 'lib.trg()'::regprocedure::oid"_s).toInt();
    using Open = Connection::Open;
    const struct {
        const char *name;
        const char *node;
        void (TfraPartition::*action)();
        QList<Open> expected;
    } cases[] = {
        {"open an index", "lone_ba", &TfraPartition::actOpenConstExecute, {{otIndex, u"app"_s, u"lone_ba"_s, -1, u"lone"_s}}},
        {"open a constraint", "Alpha_uq", &TfraPartition::actOpenConstExecute,
         {{otConstraint, u"app"_s, u"Alpha_uq"_s, -1, u"lone"_s}}},
        {"open a trigger", "lone_t", &TfraPartition::actOpenConstExecute, {{otTrigger, u"app"_s, u"lone_t"_s, -1, u"lone"_s}}},
        {"open a trigger function of another schema", "trg", &TfraPartition::actOpenConstExecute,
         {{otFunction, u"lib"_s, u"trg"_s, fn, {}}}},
        {"new index on the table", "INDEX", &TfraPartition::actNewConstExecute, {{otIndex, u"app"_s, {}, -1, u"lone"_s}}},
        {"new constraint", "CONSTRAINT", &TfraPartition::actNewConstExecute,
         {{otConstraint, u"app"_s, {}, -1, u"lone"_s}}},
        {"new trigger opens its function beside it", "TRIGGER", &TfraPartition::actNewConstExecute,
         {{otTrigger, u"app"_s, {}, -1, u"lone"_s}, {otFunction, u"app"_s, {}, 0, {}}}},
        {"open the table", nullptr, &TfraPartition::actOpenTableExecute, {{otTable, u"app"_s, u"lone"_s, -1, {}}}},
    };
    for (const auto &c : cases) {
        conn->opened.clear();
        if (c.node)
            f->lstConst->setCurrentItem(find(f->lstConst, QString::fromLatin1(c.node)));
        (f->*c.action)();
        EXPECT_EQ(conn->opened, c.expected) << c.name;
    }
}

TEST_F(PartitionFrame, DropsRunOneStatementAndReadAgain)
{
    const struct {
        const char *name;
        const char *node;
        bool cascade;
        const char *statement;
        const char *gone;   // a count that the drop takes to 0
    } cases[] = {
        {"index", "d_i", false, "DROP INDEX app.d_i", "SELECT count(*) FROM pg_class WHERE relname = 'd_i'"},
        {"constraint", "d_check", false, "ALTER TABLE app.d DROP CONSTRAINT d_check",
         "SELECT count(*) FROM pg_constraint WHERE conname = 'd_check'"},
        {"trigger", "d_t", false, "DROP TRIGGER d_t ON app.d", "SELECT count(*) FROM pg_trigger WHERE tgname = 'd_t'"},
        {"trigger function by its own identity", "Trg", true, "DROP FUNCTION lib.\"Trg\"() CASCADE",
         "SELECT count(*) FROM pg_proc WHERE proname = 'Trg' AND pronamespace = 'lib'::regnamespace AND pronargs = 0"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(fresh->exec(uR"sql(
            DROP TABLE IF EXISTS app.d;
            DROP FUNCTION IF EXISTS lib."Trg"();
            DROP FUNCTION IF EXISTS app."Trg"();
            DROP FUNCTION IF EXISTS lib."Trg"(int);
            CREATE TABLE app.d (a int CONSTRAINT d_check CHECK (a > 0));
            CREATE INDEX d_i ON app.d (a);
            CREATE FUNCTION lib."Trg"() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
            CREATE FUNCTION app."Trg"() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
            CREATE FUNCTION lib."Trg"(n int) RETURNS int LANGUAGE sql AS 'SELECT n';
            CREATE TRIGGER d_t BEFORE INSERT ON app.d FOR EACH ROW EXECUTE FUNCTION lib."Trg"();
        )sql"_s));
        TfraPartition *f = show(u"app"_s, u"d"_s);
        conn->statements.clear();
        f->lstConst->setCurrentItem(find(f->lstConst, QString::fromLatin1(c.node)));
        sink.answerWith(IDYES, {}, {c.cascade});
        f->actDeleteConstExecute();
        const TMessageRequest &question = sink.requests().last();
        EXPECT_EQ(question.Text, u"オブジェクトを削除しますか？"_s) << c.name;
        EXPECT_EQ(question.Flags, 292) << c.name;
        EXPECT_EQ(question.CheckCaptions, QStringList{u"CASCADE オプション"_s}) << c.name;
        EXPECT_EQ(conn->statements, QStringList{QString::fromUtf8(c.statement)}) << c.name;
        EXPECT_EQ(fresh->scalar(QString::fromLatin1(c.gone)), u"0"_s) << c.name;
        EXPECT_EQ(find(f->lstConst, QString::fromLatin1(c.node)), nullptr) << c.name << ": read again";
    }
    // The functions that only share the name are still there.
    EXPECT_EQ(fresh->scalar(u"SELECT count(*) FROM pg_proc WHERE proname = 'Trg'"_s), u"2"_s);
}

TEST_F(PartitionFrame, ADropThatIsRefusedOrFailsChangesNothing)
{
    ASSERT_TRUE(fresh->exec(uR"sql(
        DROP TABLE IF EXISTS app.e;
        CREATE TABLE app.e (a int);
        CREATE FUNCTION lib.e_trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
        CREATE TRIGGER e_t BEFORE INSERT ON app.e FOR EACH ROW EXECUTE FUNCTION lib.e_trg();
    )sql"_s));
    TfraPartition *f = show(u"app"_s, u"e"_s);
    f->lstConst->setCurrentItem(find(f->lstConst, u"e_trg"_s));
    // The default answer is No.
    f->actDeleteConstExecute();
    EXPECT_TRUE(conn->statements.isEmpty());
    // Without CASCADE the server refuses: its message is shown and the function stays.
    sink.answerWith(IDYES);
    f->actDeleteConstExecute();
    EXPECT_EQ(conn->statements, QStringList{u"DROP FUNCTION lib.e_trg()"_s});
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(sink.last().Text.contains(u"e_t"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(fresh->scalar(u"SELECT count(*) FROM pg_proc WHERE proname = 'e_trg'"_s), u"1"_s);

    // A function dropped meanwhile is not guessed at by its name.
    ASSERT_TRUE(fresh->exec(u"DROP FUNCTION lib.e_trg() CASCADE; CREATE FUNCTION app.e_trg() RETURNS int LANGUAGE sql AS 'SELECT 1'"_s));
    conn->statements.clear();
    sink.answerWith(IDYES);
    f->actDeleteConstExecute();
    EXPECT_TRUE(conn->statements.isEmpty());
    EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
    EXPECT_EQ(fresh->scalar(u"SELECT count(*) FROM pg_proc WHERE proname = 'e_trg'"_s), u"1"_s);
}

TEST_F(PartitionFrame, TheInheritedTableDialog)
{
    TfraPartition *f = show(u"app"_s, u"kid"_s);
    f->lstTables->setCurrentItem(find(f->lstTables, u"app.p1"_s));
    struct Seen {
        QString caption, schema, table;
    } seen;
    // Cancel runs nothing.
    whenDialogShows([&](QWidget *dialog) {
        auto *d = qobject_cast<TfrmInheritTable *>(dialog);
        ASSERT_NE(d, nullptr);
        seen = {d->windowTitle(), d->cmbSchema->currentText(), d->txtTable->text()};
        d->findChild<QPushButton *>(u"btnCancel"_s)->click();
    });
    f->actNewTableExecute();
    EXPECT_EQ(seen.caption, u"継承テーブルの作成"_s);
    EXPECT_EQ(seen.schema, u"app"_s);
    EXPECT_EQ(seen.table, u"p1_"_s);
    EXPECT_TRUE(conn->statements.isEmpty());

    // OK creates the table in the chosen schema and reads the page again.
    whenDialogShows([&](QWidget *dialog) {
        auto *d = qobject_cast<TfrmInheritTable *>(dialog);
        ASSERT_NE(d, nullptr);
        SelectComboText(d->cmbSchema, u"lib"_s);
        d->txtTable->setText(u"New Kid"_s);
        d->findChild<QPushButton *>(u"btnOK"_s)->click();
    });
    f->actNewTableExecute();
    EXPECT_EQ(conn->statements,
              QStringList{u"CREATE TABLE lib.\"New Kid\" (LIKE app.p1 INCLUDING ALL) INHERITS (app.p1)"_s});
    EXPECT_EQ(fresh->scalar(u"SELECT inhparent::regclass::text FROM pg_inherits WHERE inhrelid = 'lib.\"New Kid\"'::regclass"_s),
              u"app.p1"_s);
    EXPECT_NE(find(f->lstTables, u"lib.\"New Kid\""_s), nullptr);

    // Dropping it from the upper tree.
    f->lstTables->setCurrentItem(find(f->lstTables, u"lib.\"New Kid\""_s));
    conn->statements.clear();
    sink.answerWith(IDYES);
    f->actDeleteTableExecute();
    EXPECT_EQ(conn->statements, QStringList{u"DROP TABLE lib.\"New Kid\""_s});
    EXPECT_EQ(find(f->lstTables, u"lib.\"New Kid\""_s), nullptr);
}

// A partitioned table takes no inheriting child: its new table is a partition with the
// bounds the parent's strategy asks for, and the dialog's buttons cover none of its boxes.
TEST_F(PartitionFrame, APartitionedTablesNewTableIsAPartitionWithItsBounds)
{
    const struct {
        const char *what;
        QString parent, name;
        std::function<void(TfrmInheritTable *)> fill;
        QString statement, bound;
    } cases[] = {
        {"range", u"app.\"Part\""_s, u"Part_2028"_s,
         [](TfrmInheritTable *d) {
             d->txtFrom->setText(u"'2028-01-01'"_s);
             d->txtTo->setText(u"'2029-01-01'"_s);
         },
         u"CREATE TABLE app.\"Part_2028\" PARTITION OF app.\"Part\" FOR VALUES FROM ('2028-01-01') TO ('2029-01-01')"_s,
         u"FOR VALUES FROM ('2028-01-01') TO ('2029-01-01')"_s},
        {"the default of a range", u"app.\"Part\""_s, u"a;drop table victim;--"_s,
         [](TfrmInheritTable *d) { d->chkDefault->setChecked(true); },
         u"CREATE TABLE app.\"a;drop table victim;--\" PARTITION OF app.\"Part\" DEFAULT"_s, u"DEFAULT"_s},
        {"list", u"app.lp"_s, u"日本語"_s, [](TfrmInheritTable *d) { d->txtValues->setText(u"'x', 'y'"_s); },
         u"CREATE TABLE app.日本語 PARTITION OF app.lp FOR VALUES IN ('x', 'y')"_s, u"FOR VALUES IN ('x', 'y')"_s},
        {"hash", u"app.hp"_s, u"select"_s,
         [](TfrmInheritTable *d) {
             d->txtModulus->setText(u"2"_s);
             d->txtRemainder->setText(u"1"_s);
         },
         u"CREATE TABLE app.\"select\" PARTITION OF app.hp FOR VALUES WITH (MODULUS 2, REMAINDER 1)"_s,
         u"FOR VALUES WITH (modulus 2, remainder 1)"_s},
    };
    // The connection windows are told, so that their lists show the new table at once.
    int told = 0;
    SetRefreshObjectWindowsHandler([&told] { ++told; });
    const auto untell = qScopeGuard([] { SetRefreshObjectWindowsHandler(nullptr); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        told = 0;
        TfraPartition *f = show(u"app"_s, c.parent.section(u'.', 1).remove(u'"'));
        f->lstTables->setCurrentItem(find(f->lstTables, c.parent));
        conn->statements.clear();
        QString title;
        QStringList covered;
        whenDialogShows([&](QWidget *dialog) {
            auto *d = qobject_cast<TfrmInheritTable *>(dialog);
            ASSERT_NE(d, nullptr);
            title = d->windowTitle();
            for (QWidget *box : d->findChildren<QWidget *>())
                if (box->isVisible() && (qobject_cast<QLineEdit *>(box) || qobject_cast<QComboBox *>(box)
                                         || qobject_cast<QCheckBox *>(box)))
                    for (QPushButton *button : {d->btnOK, d->btnCancel})
                        if (QRect(box->mapTo(d, QPoint()), box->size())
                                .intersects(QRect(button->mapTo(d, QPoint()), button->size())))
                            covered << box->objectName();
            d->txtTable->setText(c.name);
            // Incomplete bounds are refused before anything is sent; the dialog stays.
            if (!d->chkDefault->isChecked() && c.parent != u"app.hp"_s) {
                d->btnOK->click();
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(sink.last().Kind, TMessageKind::Message);
            }
            c.fill(d);
            d->btnOK->click();
        });
        f->actNewTableExecute();
        EXPECT_EQ(title, u"パーティションの作成"_s);
        EXPECT_TRUE(covered.isEmpty()) << covered.join(u',').toStdString();
        EXPECT_EQ(conn->statements, QStringList{c.statement});
        EXPECT_EQ(fresh->scalar(u"SELECT pg_get_expr(c.relpartbound, c.oid) FROM pg_class c JOIN pg_namespace n "
                                "ON n.oid = c.relnamespace WHERE n.nspname = 'app' AND c.relname = "_s
                                + QuoteLiteral(c.name)),
                  c.bound);
        EXPECT_NE(find(f->lstTables, PartitionTableText(u"app"_s, c.name)), nullptr);
        EXPECT_EQ(told, 1);
    }
    EXPECT_EQ(fresh->scalar(u"SELECT count(*) FROM pg_class WHERE relname = 'victim'"_s), u"0"_s);
}

TEST_F(PartitionFrame, ATableThatIsNotThereEmptiesThePage)
{
    const struct {
        const char *name;
        TSourceMode mode;
        int messages;
    } cases[] = {{"shown window says so", smShow, 1}, {"text mode stays silent", smText, 0}};
    for (const auto &c : cases) {
        TfraPartition *f = show(u"app"_s, u"lone"_s);
        editor->SourceMode = c.mode;
        const qsizetype before = sink.requests().size();
        EXPECT_THROW(f->prcShowData(u"app"_s, u"v"_s), EAbort) << c.name;
        EXPECT_EQ(sink.requests().size() - before, c.messages) << c.name;
        if (c.messages) {
            EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
            EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
        }
        EXPECT_EQ(f->lstTables->topLevelItemCount(), 0) << c.name;
        EXPECT_EQ(f->lstConst->topLevelItemCount(), 0) << c.name;
        EXPECT_TRUE(f->lblSelTable->text().isEmpty()) << c.name;
        editor->SourceMode = smShow;
    }
}

} // namespace
