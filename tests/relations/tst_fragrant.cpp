// The privilege frame on the privilege page of a small editor, against the test server:
// for every kind a change made in the frame, its exact statement, compiled and read back
// from the catalog; the load of default, empty and foreign-granted ACLs; the check list
// over several selected roles; the show mode; a type's privileges given again in full; and
// a package's on a scripted Advanced Server.
#include "relations/ddlexecfixture.h"
#include "connection/advancedserver.h"
#include "support/qtprint.h"

#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "core/ktcatalog.h"
#include "core/ktmsg.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"
#include "relations/fragrant.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// An editor with a definition page and the privilege page.
class GrantEditor : public TfrmObjectEditor {
public:
    GrantEditor(QObject *owner, int objType) : TfrmObjectEditor(owner, QStringLiteral("GRANTTEST"))
    {
        SetObjType(objType);
        auto *define = new QLabel(QStringLiteral("定義"));
        define->setObjectName(QStringLiteral("tabDefine"));
        pagObject->addTab(define, QStringLiteral("定義情報"));
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("tabGrant"));
        auto *layout = new QVBoxLayout(page);
        fraGrant = new TfraGrant(page);
        layout->addWidget(fraGrant);
        pagObject->addTab(page, QStringLiteral("権限"));
        ConnectPages();
    }
    TfraGrant *fraGrant = nullptr;
    QString schema;
    QString name;
    int oid = -1;
    QString typLst;
    QString dataType;

    void openGrantPage() { pagObject->setCurrentIndex(1); }

protected:
    QString CaptionKind() const override { return QStringLiteral("GRANT TEST - "); }
    QString CompileSchema() const override { return schema; }
    QString CompileName() const override { return name; }
    void LoadPage(int Index) override
    {
        if (pagObject->widget(Index)->objectName() == QLatin1String("tabGrant"))
            fraGrant->ShowData(schema, name, oid, typLst, dataType);
    }
    QStringList BuildScript() override
    {
        QStringList script;
        fraGrant->GetSource(script);
        return script;
    }
};

QString ident(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString literal(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

const QString pid = QString::number(QCoreApplication::applicationPid());
const QString kAlice = QStringLiteral("grant_alice_") + pid;          // login role
const QString kOdd = QStringLiteral("Gr \"ant\";x") + pid;            // login role
const QString kQuotedLook = QStringLiteral("\"q") + pid + QLatin1Char('"');   // login role
const QString kJapanese = QStringLiteral("権限グループ") + pid;       // group role
const QString kUpperPublic = QStringLiteral("PUBLIC");                 // a group role, not PUBLIC

class GrantFrame : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        QString sql;
        for (const QString &role : {kAlice, kOdd, kQuotedLook, kJapanese, kUpperPublic})
            sql += QStringLiteral("DROP ROLE IF EXISTS %1;").arg(ident(role));
        sql += QStringLiteral("CREATE ROLE %1 LOGIN; CREATE ROLE %2 LOGIN; CREATE ROLE %3 LOGIN;"
                              "CREATE ROLE %4 NOLOGIN; CREATE ROLE %5 NOLOGIN;")
                   .arg(ident(kAlice), ident(kOdd), ident(kQuotedLook), ident(kJapanese), ident(kUpperPublic));
        db->exec(sql);
    }
    static void TearDownTestSuite()
    {
        QString sql;
        for (const QString &role : {kAlice, kOdd, kQuotedLook, kJapanese, kUpperPublic})
            sql += QStringLiteral("DROP OWNED BY %1; DROP ROLE %1;").arg(ident(role));
        db->exec(sql);
        DDLExecTest::TearDownTestSuite();
    }

    QList<GrantEditor *> editors;
    void TearDown() override
    {
        qDeleteAll(editors);
        DDLExecTest::TearDown();
    }

    GrantEditor *open(int objType, const QString &schema, const QString &name, int showMode = 1, int oid = -1,
                      const QString &dataType = QString())
    {
        auto *editor = new GrantEditor(conn, objType);
        editors << editor;
        editor->schema = schema;
        editor->name = name;
        editor->oid = oid;
        editor->dataType = dataType;
        if (oid >= 0) {
            TDBQuery query(&conn->dbsMain);
            FncArgArray args;
            GetFunctionArgs(quint32(oid), query, args, conn->DBVer);
            editor->typLst = GetFunctionArgsText(args, 5, conn->ConnectionParam(QStringLiteral("MetaDefSchema")));
        }
        editor->fraGrant->SetShowMode(showMode);
        editor->Show();
        editor->openGrantPage();
        return editor;
    }
    int oidOf(const QString &regprocedure) const
    {
        return db->scalar(QStringLiteral("SELECT %1::regprocedure::oid").arg(literal(regprocedure))).toInt();
    }

    static QTreeWidgetItem *rowOf(TfraGrant *frame, const QString &role)
    {
        for (int i = 0; i < frame->lstGrant->topLevelItemCount(); ++i)
            if (frame->lstGrant->topLevelItem(i)->text(0) == role)
                return frame->lstGrant->topLevelItem(i);
        return nullptr;
    }
    static QStringList roles(TfraGrant *frame)
    {
        QStringList list;
        for (int i = 0; i < frame->lstGrant->topLevelItemCount(); ++i)
            list << frame->lstGrant->topLevelItem(i)->text(0);
        return list;
    }
    // The shown cells of a row, joined by "|".
    static QString cells(TfraGrant *frame, const QString &role)
    {
        QTreeWidgetItem *item = rowOf(frame, role);
        if (!item)
            return QStringLiteral("(no row)");
        QStringList texts;
        for (int i = 1; i < frame->lstGrant->columnCount(); ++i)
            texts << item->text(i);
        return texts.join(QLatin1Char('|'));
    }
    static void select(TfraGrant *frame, const QStringList &roleNames)
    {
        frame->lstGrant->clearSelection();
        for (const QString &role : roleNames) {
            QTreeWidgetItem *item = rowOf(frame, role);
            ASSERT_NE(item, nullptr) << role.toStdString();
            item->setSelected(true);
        }
    }
    // Clicks the left (privilege) or right (grant option) check of an item.
    void click(TfraGrant *frame, int index, bool left)
    {
        activateEditorOf(frame);
        TktCheckListBox *list = frame->chkGrant;
        list->scrollToItem(list->item(index));
        const QRect rect = list->visualItemRect(list->item(index));
        const int cell = list->CheckCellWidth();
        testsupport::click(list->viewport(), QPoint(rect.left() + cell / 2 + (left ? 0 : cell), rect.center().y()));
    }
    // The editor that holds the frame shown active, with the frame's page in front.
    void activateEditorOf(TfraGrant *frame)
    {
        QWidget *w = frame;
        while (w && !qobject_cast<TktMDIChild *>(w))
            w = w->parentWidget();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(activate(static_cast<TktMDIChild *>(w)));
        testsupport::showPageOf(frame);
    }
    // What the server's ACL gives a grantee ("public" for PUBLIC): privileges in order,
    // each with "*" when grantable.
    QString granted(const QString &aclSql, const QString &grantee) const
    {
        return db->scalar(QStringLiteral(
                              "SELECT coalesce(string_agg(a.privilege_type || CASE WHEN a.is_grantable THEN '*' "
                              "ELSE '' END, ',' ORDER BY a.privilege_type), '') FROM aclexplode((%1)) a "
                              "WHERE a.grantee = coalesce((SELECT oid FROM pg_roles WHERE rolname = %2 AND %2 <> "
                              "'public'), 0)")
                              .arg(aclSql, literal(grantee)));
    }
};

const char *const Objects = R"sql(
CREATE SCHEMA "Grant Sch";
CREATE TABLE "Grant Sch"."T;bl ""x""" (id int PRIMARY KEY);
CREATE VIEW "Grant Sch".v AS SELECT 1 AS one;
CREATE MATERIALIZED VIEW "Grant Sch"."月次" AS SELECT 1 AS one;
CREATE TABLE "Grant Sch".parted (x int) PARTITION BY RANGE (x);
CREATE SEQUENCE "Grant Sch".sq;
CREATE TYPE "Grant Sch"."MyType" AS ENUM ('a');
CREATE TYPE "Grant Sch".pair AS (a int, b int);
CREATE FUNCTION "Grant Sch"."Fn"(a integer, b text, c "Grant Sch"."MyType") RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE PROCEDURE "Grant Sch".pr(a int) LANGUAGE sql AS 'SELECT 1';
CREATE AGGREGATE "Grant Sch".total(int) (SFUNC = int4pl, STYPE = int);
CREATE AGGREGATE "Grant Sch".pct(float8 ORDER BY anyelement) (SFUNC = ordered_set_transition, STYPE = internal,
  FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA);
)sql";

TEST_F(GrantFrame, EveryKindChangedInTheFrameCompilesToItsStatement)
{
    ASSERT_TRUE(db->exec(QString::fromUtf8(Objects)));
    const QString relAcl = QStringLiteral("SELECT relacl FROM pg_class WHERE oid = %1::regclass");
    const QString procAcl = QStringLiteral("SELECT proacl FROM pg_proc WHERE oid = %1::regprocedure");
    const QString typeAcl = QStringLiteral("SELECT typacl FROM pg_type WHERE oid = %1::regtype");
    const struct {
        const char *what;
        int objType;
        QString name;
        QString signature;   // routines: the regprocedure text
        QString role;
        int item;
        bool left;
        QString statement;
        QString acl;         // the query of the object's ACL
        QString granted;     // what the role holds afterwards
        QString cells;       // the role's row afterwards
    } cases[] = {
        {"table: SELECT to a role with a quote, a blank and a semicolon", otTable, "T;bl \"x\"", {}, kOdd, 3, true,
         "GRANT SELECT ON TABLE \"Grant Sch\".\"T;bl \"\"x\"\"\" TO \"Gr \"\"ant\"\";x" + pid + "\"",
         relAcl.arg(literal("\"Grant Sch\".\"T;bl \"\"x\"\"\"")), "SELECT", "|||*|||"},
        {"view: INSERT with grant option to a Japanese group role", otView, "v", {}, kJapanese, 1, false,
         "GRANT INSERT ON TABLE \"Grant Sch\".\"v\" TO \"" + kJapanese + "\" WITH GRANT OPTION",
         relAcl.arg(literal("\"Grant Sch\".v")), "INSERT*", "|G|||||"},
        {"materialized view: TRUNCATE to PUBLIC", otMView, "月次", {}, "public", 5, true,
         "GRANT TRUNCATE ON TABLE \"Grant Sch\".\"月次\" TO \"public\"", relAcl.arg(literal("\"Grant Sch\".月次")),
         "TRUNCATE", "|||||*|"},
        {"partitioned table: REFERENCES to the role named PUBLIC", otTable, "parted", {}, kUpperPublic, 2, true,
         "GRANT REFERENCES ON TABLE \"Grant Sch\".\"parted\" TO \"PUBLIC\"", relAcl.arg(literal("\"Grant Sch\".parted")),
         "REFERENCES", "||*||||"},
        {"sequence: USAGE", otSequence, "sq", {}, kAlice, 2, true,
         "GRANT USAGE ON SEQUENCE \"Grant Sch\".\"sq\" TO \"" + kAlice + "\"", relAcl.arg(literal("\"Grant Sch\".sq")),
         "USAGE", "||*"},
        {"function: EXECUTE taken from PUBLIC", otFunction, "Fn", "\"Grant Sch\".\"Fn\"(int, text, \"Grant Sch\".\"MyType\")",
         "public", 0, true,
         "REVOKE EXECUTE ON FUNCTION \"Grant Sch\".\"Fn\"(\"int4\",\"text\",\"Grant Sch\".\"MyType\") FROM \"public\"",
         procAcl.arg(literal("\"Grant Sch\".\"Fn\"(int, text, \"Grant Sch\".\"MyType\")")), "", ""},
        {"procedure: EXECUTE to a role whose name looks quoted", otProcedure, "pr", "\"Grant Sch\".pr(int)", kQuotedLook, 0,
         true, "GRANT EXECUTE ON PROCEDURE \"Grant Sch\".\"pr\"(\"int4\") TO \"\"\"q" + pid + "\"\"\"",
         procAcl.arg(literal("\"Grant Sch\".pr(int)")), "EXECUTE", "*"},
        {"aggregate: EXECUTE with grant option", otAggregate, "total", "\"Grant Sch\".total(int)", kAlice, 0, false,
         "GRANT EXECUTE ON FUNCTION \"Grant Sch\".\"total\"(\"int4\") TO \"" + kAlice + "\" WITH GRANT OPTION",
         procAcl.arg(literal("\"Grant Sch\".total(int)")), "EXECUTE*", "G"},
        {"ordered-set aggregate: its arguments as a function's", otAggregate, "pct",
         "\"Grant Sch\".pct(float8, anyelement)", kAlice, 0, true,
         "GRANT EXECUTE ON FUNCTION \"Grant Sch\".\"pct\"(\"float8\",\"anyelement\") TO \"" + kAlice + "\"",
         procAcl.arg(literal("\"Grant Sch\".pct(float8, anyelement)")), "EXECUTE", "*"},
        {"enum type: USAGE taken from PUBLIC", otType, "MyType", {}, "public", 0, true,
         "REVOKE USAGE ON TYPE \"Grant Sch\".\"MyType\" FROM \"public\"", typeAcl.arg(literal("\"Grant Sch\".\"MyType\"")),
         "", ""},
        {"composite type: USAGE", otType, "pair", {}, kAlice, 0, true,
         "GRANT USAGE ON TYPE \"Grant Sch\".\"pair\" TO \"" + kAlice + "\"", typeAcl.arg(literal("\"Grant Sch\".pair")),
         "USAGE", "*"},
    };
    for (const auto &c : cases) {
        GrantEditor *editor = open(c.objType, QStringLiteral("Grant Sch"), c.name, 1,
                                   c.signature.isEmpty() ? -1 : oidOf(c.signature));
        TfraGrant *frame = editor->fraGrant;
        select(frame, {c.role});
        ASSERT_TRUE(frame->chkGrant->isEnabled()) << c.what;
        click(frame, c.item, c.left);
        EXPECT_TRUE(editor->Modified()) << c.what;
        QStringList source;
        frame->GetSource(source);
        EXPECT_EQ(source, QStringList({c.statement, ";"})) << c.what;

        editor->Compile(nullptr);
        EXPECT_FALSE(editor->Modified()) << c.what;
        EXPECT_EQ(granted(c.acl, c.role), c.granted) << c.what;
        // Loaded again: the row shows what the server now holds.
        EXPECT_EQ(cells(frame, c.role), c.cells) << c.what;
    }
}

TEST_F(GrantFrame, DefaultEmptyAndForeignGrantedACLsLoad)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE TABLE load_t (x int); CREATE FUNCTION load_f() RETURNS int LANGUAGE sql AS 'SELECT 1';"
        "CREATE TABLE load_empty (x int); REVOKE ALL ON load_empty FROM CURRENT_USER;"
        "CREATE TABLE load_other (x int); GRANT SELECT ON load_other TO %1 WITH GRANT OPTION;"
        "SET ROLE %1; GRANT SELECT ON load_other TO %2; RESET ROLE;")
                                .arg(ident(kAlice), ident(kOdd))));
    const QString owner = db->server().user;

    GrantEditor *table = open(otTable, QStringLiteral("public"), QStringLiteral("load_t"), 0);
    TfraGrant *frame = table->fraGrant;
    EXPECT_EQ(roles(frame), QStringList({owner}));
    EXPECT_EQ(cells(frame, owner), QStringLiteral("*|*|*|*|*|*|*"));
    EXPECT_EQ(rowOf(frame, owner)->data(0, TfraGrant::StateIndexRole).toInt(), 1);
    QStringList titles;
    for (int i = 0; i < frame->lstGrant->columnCount(); ++i)
        titles << frame->lstGrant->headerItem()->text(i);
    EXPECT_EQ(titles, QStringList({"ユーザー名", "DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE",
                                   "UPDATE"}));
    EXPECT_EQ(frame->lstGrant->columnWidth(0), 200);
    EXPECT_EQ(frame->lstGrant->columnWidth(1), 90);
    QStringList items;
    for (int i = 0; i < frame->chkGrant->count(); ++i)
        items << frame->chkGrant->item(i)->text();
    EXPECT_EQ(items, QStringList({"DELETE(データ削除権)", "INSERT(データ追加権)", "REFERENCES(制約作成権)",
                                  "SELECT(データ問合せ権)", "TRIGGER(トリガ作成権)", "TRUNCATE(データ消去権)",
                                  "UPDATE(データ更新権)"}));
    EXPECT_FALSE(frame->chkGrant->isEnabled());

    GrantEditor *function = open(otFunction, QStringLiteral("public"), QStringLiteral("load_f"), 0,
                                 oidOf(QStringLiteral("load_f()")));
    EXPECT_EQ(roles(function->fraGrant), QStringList({owner, "public"}));
    EXPECT_EQ(cells(function->fraGrant, "public"), QStringLiteral("*"));

    // Every privilege revoked, the owner's too: an empty ACL, not the default one.
    GrantEditor *empty = open(otTable, QStringLiteral("public"), QStringLiteral("load_empty"), 0);
    EXPECT_TRUE(roles(empty->fraGrant).isEmpty());
    empty->fraGrant->SetShowMode(1);
    empty->Reload(nullptr);
    EXPECT_EQ(cells(empty->fraGrant, owner), QStringLiteral("||||||"));
    EXPECT_EQ(rowOf(empty->fraGrant, owner)->data(0, TfraGrant::StateIndexRole).toInt(), 0);

    GrantEditor *other = open(otTable, QStringLiteral("public"), QStringLiteral("load_other"), 0);
    EXPECT_EQ(sorted(roles(other->fraGrant)), sorted({kOdd, owner, kAlice}));
    EXPECT_EQ(cells(other->fraGrant, kOdd), QStringLiteral("|||*|||"));
    EXPECT_EQ(cells(other->fraGrant, kAlice), QStringLiteral("|||G|||"));

    GrantEditor *missing = open(otTable, QStringLiteral("public"), QStringLiteral("no_such_table"), 0);
    EXPECT_TRUE(roles(missing->fraGrant).isEmpty());
}

TEST_F(GrantFrame, TheCheckListActsOnEverySelectedRole)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE sel_t (x int); GRANT SELECT ON sel_t TO %1;"
                                        "GRANT SELECT ON sel_t TO %2 WITH GRANT OPTION;")
                             .arg(ident(kAlice), ident(kOdd))));
    GrantEditor *editor = open(otTable, QStringLiteral("public"), QStringLiteral("sel_t"), 1);
    TfraGrant *frame = editor->fraGrant;
    TktCheckListBox *checks = frame->chkGrant;

    select(frame, {kAlice, "public"});
    EXPECT_EQ(checks->StateL(3), Qt::PartiallyChecked);
    EXPECT_EQ(checks->StateL(1), Qt::Unchecked);
    click(frame, 1, true);   // INSERT for both; SELECT stays grayed and as it was
    EXPECT_EQ(cells(frame, kAlice), QStringLiteral("|*||*|||"));
    EXPECT_EQ(cells(frame, "public"), QStringLiteral("|*|||||"));

    // Every selected row holds SELECT, one with the option: the option stays grayed, and
    // a click on another privilege leaves it as each row has it.
    select(frame, {kAlice, kOdd});
    EXPECT_EQ(checks->StateL(3), Qt::Checked);
    EXPECT_EQ(checks->StateR(3), Qt::PartiallyChecked);
    click(frame, 6, true);   // UPDATE
    EXPECT_EQ(cells(frame, kOdd), QStringLiteral("|||G|||*"));

    // PUBLIC alone cannot receive a grant option; beside another role it gets the privilege.
    select(frame, {"public"});
    EXPECT_FALSE(checks->ItemEnabledR(0));
    select(frame, {"public", kJapanese});
    EXPECT_TRUE(checks->ItemEnabledR(0));
    click(frame, 0, false);   // DELETE with grant option
    EXPECT_EQ(cells(frame, "public"), QStringLiteral("*|*|||||"));
    EXPECT_EQ(cells(frame, kJapanese), QStringLiteral("G||||||"));

    QStringList source;
    frame->GetSource(source);
    const QString t = QStringLiteral("TABLE \"public\".\"sel_t\"");
    const QHash<QString, QStringList> statements{
        {kAlice, {"GRANT INSERT ON " + t + " TO " + ident(kAlice), "GRANT UPDATE ON " + t + " TO " + ident(kAlice)}},
        {kOdd, {"GRANT UPDATE ON " + t + " TO " + ident(kOdd)}},
        {"public", {"GRANT DELETE ON " + t + " TO \"public\"", "GRANT INSERT ON " + t + " TO \"public\""}},
        {kJapanese, {"GRANT DELETE ON " + t + " TO " + ident(kJapanese) + " WITH GRANT OPTION"}},
    };
    // Rows in list order (login roles, "public", group roles), privileges in column order.
    QStringList expected;
    for (const QString &role : roles(frame))
        for (const QString &line : statements.value(role))
            expected << line << ";";
    EXPECT_EQ(source, expected);

    editor->Compile(nullptr);
    const QString acl = QStringLiteral("SELECT relacl FROM pg_class WHERE oid = 'sel_t'::regclass");
    EXPECT_EQ(granted(acl, kAlice), QStringLiteral("INSERT,SELECT,UPDATE"));
    EXPECT_EQ(granted(acl, kOdd), QStringLiteral("SELECT*,UPDATE"));
    EXPECT_EQ(granted(acl, "public"), QStringLiteral("DELETE,INSERT"));
    EXPECT_EQ(granted(acl, kJapanese), QStringLiteral("DELETE*"));
}

TEST_F(GrantFrame, TakingTheGrantOptionAwayRevokesAndGrantsAgain)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SEQUENCE opt_s; GRANT SELECT ON opt_s TO %1 WITH GRANT OPTION;")
                             .arg(ident(kAlice))));
    GrantEditor *editor = open(otSequence, QStringLiteral("public"), QStringLiteral("opt_s"), 0);
    TfraGrant *frame = editor->fraGrant;
    select(frame, {kAlice});
    EXPECT_EQ(frame->chkGrant->StateR(0), Qt::Checked);
    click(frame, 0, false);
    QStringList source;
    frame->GetSource(source);
    const QString s = QStringLiteral(" ON SEQUENCE \"public\".\"opt_s\" ");
    EXPECT_EQ(source, QStringList({"REVOKE SELECT" + s + "FROM " + ident(kAlice), ";",
                                   "GRANT SELECT" + s + "TO " + ident(kAlice), ";"}));
    editor->Compile(nullptr);
    EXPECT_EQ(granted(QStringLiteral("SELECT relacl FROM pg_class WHERE oid = 'opt_s'::regclass"), kAlice),
              QStringLiteral("SELECT"));
}

TEST_F(GrantFrame, TheShowModeLoadsTheEditorAgain)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE mode_t (x int)")));
    GrantEditor *editor = open(otTable, QStringLiteral("public"), QStringLiteral("mode_t"), 0);
    TfraGrant *frame = editor->fraGrant;
    auto *all = frame->findChild<QRadioButton *>(QStringLiteral("rdoShowMode1"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(frame->rdoShowMode->title(), QStringLiteral(" 表示対象 "));
    EXPECT_EQ(all->text(), QStringLiteral("全てのユーザーを表示"));
    EXPECT_EQ(roles(frame).size(), 1);

    // Kept edits keep the list they were made in.
    select(frame, {db->server().user});
    click(frame, 0, true);
    sink.answerWith(IDNO);
    activateEditorOf(frame);
    testsupport::click(all);
    EXPECT_EQ(sink.last().Text, QStringLiteral("全ての変更を取り消しますか？"));
    EXPECT_EQ(frame->ShowMode(), 0);
    EXPECT_EQ(roles(frame).size(), 1);

    sink.answerWith(IDYES);
    testsupport::click(all);
    EXPECT_EQ(frame->ShowMode(), 1);
    EXPECT_TRUE(roles(frame).contains(kJapanese));
    EXPECT_TRUE(roles(frame).contains("public"));
    EXPECT_EQ(cells(frame, db->server().user), QStringLiteral("*|*|*|*|*|*|*"));
}

TEST_F(GrantFrame, APseudoTypeLeavesTheRowsInert)
{
    GrantEditor *editor = open(otType, QStringLiteral("pg_catalog"), QStringLiteral("record"), 1, -1,
                               QStringLiteral("p"));
    select(editor->fraGrant, {kAlice});
    EXPECT_FALSE(editor->fraGrant->chkGrant->isEnabled());
}

TEST_F(GrantFrame, ATypeCreatedAgainGetsEveryRolesPrivilegesBack)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TYPE re_t AS ENUM ('a'); GRANT USAGE ON TYPE re_t TO %1 WITH GRANT "
                                        "OPTION; REVOKE USAGE ON TYPE re_t FROM PUBLIC;")
                             .arg(ident(kAlice))));
    GrantEditor *editor = open(otType, QStringLiteral("public"), QStringLiteral("re_t"), 0);
    const QString owner = db->server().user;
    QStringList source;
    editor->fraGrant->GetSourceReregist(source);
    const QString t = QStringLiteral(" ON TYPE \"public\".\"re_t\" ");
    QStringList expected;
    for (const QString &role : roles(editor->fraGrant)) {
        if (role == kAlice)
            expected << "GRANT USAGE" + t + "TO " + ident(kAlice) + " WITH GRANT OPTION" << ";";
        else
            expected << "GRANT USAGE" + t + "TO " + ident(role) << ";";
    }
    EXPECT_EQ(sorted(roles(editor->fraGrant)), sorted({owner, kAlice}));
    EXPECT_EQ(source, expected);

    ASSERT_TRUE(db->exec(QStringLiteral("DROP TYPE re_t; CREATE TYPE re_t AS ENUM ('a');"
                                        "REVOKE USAGE ON TYPE re_t FROM PUBLIC")));
    conn->ExecuteSQL(source, false);
    const QString acl = QStringLiteral("SELECT typacl FROM pg_type WHERE oid = 're_t'::regtype");
    EXPECT_EQ(granted(acl, kAlice), QStringLiteral("USAGE*"));
    EXPECT_EQ(granted(acl, "public"), QString());
}

TEST_F(GrantFrame, OffAWorkWindowTheFrameLoadsNothing)
{
    TfraGrant frame;
    frame.ShowData(QStringLiteral("public"), QStringLiteral("x"), -1, QString(), QString());
    EXPECT_EQ(frame.lstGrant->topLevelItemCount(), 0);
    EXPECT_EQ(frame.chkGrant->count(), 0);
}

TEST_F(GrantFrame, Picture)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE pic_t (x int); GRANT SELECT, INSERT ON pic_t TO %1;"
                                        "GRANT SELECT ON pic_t TO %2 WITH GRANT OPTION; GRANT SELECT ON pic_t TO PUBLIC")
                             .arg(ident(kAlice), ident(kJapanese))));
    GrantEditor *editor = open(otTable, QStringLiteral("public"), QStringLiteral("pic_t"), 0);
    if (QWidget *sub = editor->SubWindow())
        sub->resize(1000, 520);
    editor->resize(1000, 520);
    select(editor->fraGrant, {kAlice, kJapanese});
    QCoreApplication::processEvents();
    const QString path = qEnvironmentVariable("TESSALY_GRANT_PICTURE");
    if (!path.isEmpty()) {
        EXPECT_TRUE(editor->grab().save(path));
    }
    EXPECT_EQ(editor->fraGrant->chkGrant->StateL(3), Qt::Checked);
    EXPECT_EQ(editor->fraGrant->chkGrant->StateR(3), Qt::PartiallyChecked);
}

} // namespace

namespace {

// A package's privileges on a scripted Advanced Server.
class GrantFramePackage : public AdvancedServer {
protected:
    void SetUp() override
    {
        AdvancedServer::SetUp();
        script(kEdb14, 140500);
        server->On(UserListSQL).Columns({"rolname:name"}).Rows({{"enterprisedb"}, {"clerk"}});
        server->On(RoleListSQL).Columns({"rolname:name"}).Rows({{"Staff"}});
    }
};

TEST_F(GrantFramePackage, APackageByItsNameWithItsDefaultPrivileges)
{
    server->On(GrantQuerySQL(otPackageBody, 140500))
        .WithParams({"fx", "pkg_body"})
        .Columns({"rolname:name", "array_to_string:text", "array_length:int4"})
        .Row({"enterprisedb", QString(), QString()});
    GrantEditor editor(logon(), otPackageBody);
    editor.schema = QStringLiteral("fx");
    editor.name = QStringLiteral("pkg_body");
    editor.Show();
    editor.openGrantPage();
    TfraGrant *frame = editor.fraGrant;
    ASSERT_EQ(frame->lstGrant->topLevelItemCount(), 2);
    EXPECT_EQ(frame->lstGrant->topLevelItem(0)->text(0), QStringLiteral("enterprisedb"));
    EXPECT_EQ(frame->lstGrant->topLevelItem(1)->text(0), QStringLiteral("public"));
    EXPECT_EQ(frame->lstGrant->headerItem()->text(1), QStringLiteral("EXECUTE"));

    frame->lstGrant->topLevelItem(1)->setSelected(true);
    frame->chkGrant->SetStateL(0, Qt::Unchecked);
    frame->chkGrantClick();
    QStringList source;
    frame->GetSource(source);
    EXPECT_EQ(source, QStringList({"REVOKE EXECUTE ON PACKAGE \"fx\".\"pkg_body\" FROM \"public\"", ";"}));
}

} // namespace
