// The constraint editor on the test server: the load of every kind, the exact scripts of
// new, re-created and dropped constraints and what the server holds after each,
// re-creation that keeps what the form cannot show (or refuses), export replayed on an
// empty copy, the storage text handed to the table editor, hostile names, the checks, a
// failing ADD that leaves the old constraint standing, the object list's double click
// and new button, and the time to open on a table with a thousand indexes and constraints.
#include "relations/ddlexecfixture.h"
#include "support/activeframe.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/trace.h"

#include "connection/objeditors.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "connection/carried.h"
#include "relations/fconst.h"
#include "relations/fddlprev.h"
#include "relations/indexsql.h"
#include "relations/relations.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QButtonGroup>
#include <QGroupBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>


using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// The tables without the constraints of s.t: the suite's database adds those afterwards, while the
// export test runs this same text on its copy and lets the replayed scripts add them. The
// extension gives GiST an "=" for plain integers, which "room WITH =" needs, and p_bc is the key
// the two-column foreign keys point at.
const char *const Tables = R"sql(
    CREATE SCHEMA s;
    CREATE EXTENSION btree_gist;
    CREATE TABLE s.p (a int PRIMARY KEY, b int, c int, CONSTRAINT p_bc UNIQUE (b, c));
    CREATE TABLE s.t (a int, b int, c int, d text, room int, during tsrange);
    CREATE TABLE s.dup (a int, b int);
)sql";

// Drives TfrmConst through the connection window and reads the outcome back from PostgreSQL with
// its own queries, so a check never rests on what the editor claims. The database is set up once
// for the suite and what a test changes in it stays, which is why tests that alter constraints
// make tables of their own (s.n, s.k, s.uq) and leave those of s.t as the load and export tests
// expect them.
class ConstEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        // Comes first because the statements below run on db, which the base class provides.
        DDLExecTest::SetUpTestSuite();
        // The definitions are chosen to tell mistakes apart. t_fk pairs c with b and b with c, so
        // columns matched by name instead of by key position would show. In s.dup both rows have a
        // = 1 but different b, so dup_ck and dup_u can be added here, while CHECK (a > 1) and
        // UNIQUE (a) are bound to fail later.
        db->exec(QString::fromUtf8(Tables) + uR"sql(
            ALTER TABLE s.t ADD CONSTRAINT t_pk PRIMARY KEY (a);
            ALTER TABLE s.t ADD CONSTRAINT t_u UNIQUE (b, c);
            ALTER TABLE s.t ADD CONSTRAINT t_ck CHECK (a > 0);
            ALTER TABLE s.t ADD CONSTRAINT t_fk FOREIGN KEY (c, b) REFERENCES s.p (b, c) ON DELETE CASCADE;
            ALTER TABLE s.t ADD CONSTRAINT t_x EXCLUDE USING gist (room WITH =, during WITH &&);
            ALTER TABLE s.t ADD CONSTRAINT t_xb EXCLUDE USING btree (a DESC WITH =, b WITH =, c NULLS FIRST WITH =);
            INSERT INTO s.dup VALUES (1, -1), (1, -2);
            ALTER TABLE s.dup ADD CONSTRAINT dup_ck CHECK (a > 0);
            ALTER TABLE s.dup ADD CONSTRAINT dup_u UNIQUE (b);
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        // Must precede the first OpenObject: that call is given only the type otConstraint, and
        // open expects a TfrmConst back for it.
        RegisterRelationEditors();
    }
    void TearDown() override
    {
        // Catches editors a test left open, for instance after a failed ASSERT. editors() returns
        // a list of its own, so releasing windows does not disturb the loop, and clearing Modified
        // first lets pending edits go with the window.
        for (TfrmConst *e : editors()) {
            e->SetModified(false);
            e->Release();
        }
        // Last, since editors() above still reads the frame.
        DDLExecTest::TearDown();
    }
    // Windows of other kinds among the MDI children fail the cast and are left out. The order is
    // that of MDIChildList, which callers should not read as the order of opening.
    QList<TfrmConst *> editors() const
    {
        QList<TfrmConst *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *e = qobject_cast<TfrmConst *>(child))
                list.append(e);
        return list;
    }
    // The table goes along because PostgreSQL keeps constraint names unique only within one table.
    // An empty name opens a new constraint on the table. The result is null when nothing could be
    // opened, or when the window is not a TfrmConst.
    TfrmConst *open(const QString &schema, const QString &name, const QString &table)
    {
        return qobject_cast<TfrmConst *>(conn->OpenObject(otConstraint, schema, name, omDefine, false, 0, -1, table));
    }
    // The server's definition of the constraint, or a null text when there is none.
    static QString definition(const QString &schema, const QString &name, testdb::FreshDatabase *in = db)
    {
        // Looks up by schema and constraint name alone, so it suits only names used once in the
        // schema; where two tables share a name, as uq_ck does below, the query has to name the
        // table too. QuoteLiteral lets names with quotes or semicolons through unchanged.
        return in->scalar(u"SELECT pg_get_constraintdef(c.oid) FROM pg_constraint c JOIN pg_class t ON t.oid = "
                          "c.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace WHERE n.nspname = "_s
                          + QuoteLiteral(schema) + u" AND c.conname = "_s + QuoteLiteral(name));
    }
    static QStringList items(const QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    // The data rows of a grid, each as its cells joined by "|".
    static QStringList rows(const TktStringGrid *grid)
    {
        QStringList texts;
        // Row 0 holds the headings, so data starts at 1 and a grid with headings alone gives an
        // empty list.
        for (int r = 1; r < grid->RowCount(); ++r)
            texts << grid->Rows(r).join(u'|');
        return texts;
    }
    static void select(QListWidget *list, const QStringList &texts)
    {
        // Sets the state of each item both ways, so an earlier selection does not linger. A text
        // the list does not hold is passed over silently; the script or definition checked
        // afterwards would reveal it.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(texts.contains(list->item(i)->text()));
    }
    void compile(TfrmConst *e)
    {
        // Starting the run and waiting for it are a pair: definitions read before WaitProc returns
        // could still be the old ones. Tests that expect a refusal call Compile alone, and the
        // failing ADD test splits the pair to read the log in between.
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
    }
    // The script as written to a file, for one constraint. An unknown name leaves the buffer empty
    // and gives an empty string.
    QString exported(const QString &schema, const QString &name, const QString &table)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otConstraint, schema, name, buffer, {}, {}, -1, table);
        const QByteArray bytes = buffer.data();
        // The output is UTF-16, so the number of characters passed is half the number of bytes.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    // A new constraint of the kind on the table, named, ready for its kind's controls.
    TfrmConst *newConstraint(const QString &schema, const QString &table, const QString &name, int kind)
    {
        // The empty object name is what asks for a new constraint.
        TfrmConst *e = open(schema, QString(), table);
        // EXPECT with an explicit return, because the ASSERT macros return without a value and so
        // cannot be used in a function that returns a pointer. Callers assert on the null
        // themselves.
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        e->txtName->setText(name);
        // The ck constants double as positions in the combo box, so reordering either one without
        // the other would make these tests pick the wrong kind. The change handler is then called
        // directly, so that the page of the kind is set up before the caller fills it.
        e->cmbConstType->setCurrentIndex(kind);
        e->cmbConstTypeChange();
        return e;
    }
    // The referenced side of a new foreign key: schema, table and index chosen, the
    // constraint's own columns in the grid's second column.
    static void reference(TfrmConst *e, const QString &schema, const QString &table, const QString &index,
                          const QStringList &own)
    {
        // From the outside in: schema, table, index, then the exit handler, and the own columns
        // last, because they are written beside the referenced ones. With p_bc and {c, b} the rows
        // become b|c and c|b, which the script writes as FOREIGN KEY (c, b) REFERENCES s.p(b, c).
        e->cmbRefSchema->setCurrentText(schema);
        e->cmbRefTable->setCurrentText(table);
        e->cmbRefIndex->setCurrentText(index);
        e->RefObjectExit();
        // Grid row i + 1, as row 0 is the heading.
        for (int i = 0; i < own.size(); ++i)
            e->grdForeign->SetCells(1, i + 1, own[i]);
    }
};

TEST_F(ConstEditor, LoadsWhatTheCatalogHolds)
{
    // Fields that do not belong to a kind are stated as empty and compared as well, so a CHECK
    // that filled the key list, or a key that filled the referenced index, would fail here.
    const struct {
        const char *name;
        int kind;
        const char *page;
        QStringList keys;
        const char *check;
        // The cells of a grdExclude row are column, order, NULLS order, operator class and
        // operator. In t_xb "a DESC" names no NULLS order yet reads a|DESC|FIRST|int4_ops|=,
        // because PostgreSQL sorts NULLs first in a descending key; plain "b" reads ASC and LAST
        // for the same reason.
        QStringList grid; // grdForeign or grdExclude rows
        const char *refIndex;
        // Positions of the action choices: 0 is NO ACTION, 1 RESTRICT, 2 CASCADE and 3 SET NULL.
        // t_fk was made with ON DELETE CASCADE and no ON UPDATE, hence 0 and 2.
        int update, del;
        // True for the kinds that are backed by an index, since only an index has a tablespace to
        // show.
        bool storage;
    } cases[] = {
        {"t_pk", ckPrimary, "tabPrimary", {u"a"_s}, "", {}, "", 0, 0, true},
        {"t_u", ckUnique, "tabUnique", {u"b"_s, u"c"_s}, "", {}, "", 0, 0, true},
        {"t_ck", ckCheck, "tabCheck", {}, "(a > 0)", {}, "", 0, 0, false},
        // Referenced columns left, in key order; the index is the constraint's own.
        {"t_fk", ckForeign, "tabForeign", {}, "", {u"b|c"_s, u"c|b"_s}, "p_bc", 0, 2, false},
        // GIST leaves order and NULLS order empty; each column has its own class and operator.
        {"t_x", ckExclude, "tabExclude", {}, "", {u"room||||="_s, u"during||||&&"_s}, "", 0, 0, true},
        {"t_xb", ckExclude, "tabExclude", {}, "",
         {u"a|DESC|FIRST|int4_ops|="_s, u"b|ASC|LAST|int4_ops|="_s, u"c|ASC|FIRST|int4_ops|="_s}, "", 0, 0, true},
    };
    for (const auto &c : cases) {
        TfrmConst *e = open(u"s"_s, QString::fromLatin1(c.name), u"t"_s);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_TRUE(e->windowTitle().startsWith(u"CONSTRAINT - "_s)) << c.name;
        EXPECT_EQ(e->ConstKind(), c.kind) << c.name;
        EXPECT_EQ(e->pagType->currentWidget()->objectName(), QString::fromLatin1(c.page)) << c.name;
        EXPECT_EQ(items(e->lstIdxCol), c.keys) << c.name;
        EXPECT_EQ(e->txtCheck->GetText().trimmed(), QString::fromUtf8(c.check)) << c.name;
        if (c.kind == ckForeign) {
            EXPECT_EQ(rows(e->grdForeign), c.grid) << c.name;
            EXPECT_EQ(e->cmbRefSchema->currentText(), u"s"_s);
            EXPECT_EQ(e->cmbRefTable->currentText(), u"p"_s);
        }
        if (c.kind == ckExclude) {
            QStringList grid = rows(e->grdExclude);
            // The operator classes of GIST come from the extension; only their presence counts.
            if (c.name == std::string_view("t_x"))
                for (QString &row : grid) {
                    // Cell 3 is the operator class. It is first required to be there and then
                    // blanked, so the row can be compared with "room||||=" whatever name the
                    // extension gave it.
                    QStringList cells = row.split(u'|');
                    EXPECT_FALSE(cells[3].isEmpty());
                    cells[3].clear();
                    row = cells.join(u'|');
                }
            EXPECT_EQ(grid, c.grid) << c.name;
        }
        EXPECT_EQ(e->cmbRefIndex->currentText(), QString::fromLatin1(c.refIndex)) << c.name;
        EXPECT_EQ(e->UpdateAction(), c.update) << c.name;
        EXPECT_EQ(e->DeleteAction(), c.del) << c.name;
        // The storage page stays in the tab widget for all kinds and is only hidden, so its
        // visibility is asked for by index instead of looking for a missing page.
        EXPECT_EQ(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabStorage)), c.storage) << c.name;
        if (c.storage) {
            EXPECT_EQ(e->cmbTBS->currentText(), u"pg_default"_s) << c.name;
        }
        // The columns of the whole table in table order. Key columns are not taken out: for t_pk
        // the list still starts with a, although a is in the key list too.
        EXPECT_EQ(items(e->lstTabCol), QStringList({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"room"_s, u"during"_s}));
        // Name, schema and table identify the constraint that will be dropped, so they are locked
        // once it exists.
        EXPECT_FALSE(e->pnlName->isEnabled());
        EXPECT_FALSE(e->pnlObj->isEnabled());
        // Filling the controls during the load must not count as an edit; the disabled compile
        // action below depends on the same flag.
        EXPECT_FALSE(e->Modified()) << c.name;
        // Called directly so that the action states are up to date now and do not wait for an idle
        // moment.
        e->UpdateActions();
        EXPECT_FALSE(e->actCompile->isEnabled());
        EXPECT_TRUE(e->actDelete->isEnabled());
        e->Release();
    }
}

TEST_F(ConstEditor, ExactScriptsAndWhatTheServerHoldsAfterEach)
{
    // The exact scripts below are those written with this option off. ScopedValue puts the old
    // value back when the test ends, also on a failed ASSERT.
    const ScopedValue lower(Option.UseLowerName, false);
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.n (a int NOT NULL, b int, c int, room int, during tsrange)"_s));
    // Each case goes from the filled form to the script and on to the server, all on the one table
    // s.n. The constraints stay there, and the second half of the test goes on to change n_u, n_ck
    // and n_fk.
    const struct {
        const char *what;
        int kind;
        const char *name;
        // Does what the user would do on the page of the kind; the name and the kind are already
        // set by newConstraint.
        std::function<void(TfrmConst *)> fill;
        // The lines the form must produce. The CHECK typed over two lines comes out as one line,
        // its line break turned into a blank.
        QStringList script;
        // PostgreSQL's own wording, which differs from the script: it leaves out ON UPDATE NO
        // ACTION as the default and adds parentheses, so CHECK (b > 0 OR b IS NULL) reads back as
        // CHECK (((b > 0) OR (b IS NULL))).
        const char *after;
    } cases[] = {
        {"primary key", ckPrimary, "n_pk",
         [](TfrmConst *e) {
             select(e->lstTabCol, {u"a"_s});
             e->btnInsClick();
         },
         {u"ALTER TABLE s.n ADD CONSTRAINT n_pk"_s, u"PRIMARY KEY (a)"_s, u";"_s}, "PRIMARY KEY (a)"},
        {"unique over every column but the ranges", ckUnique, "n_u",
         [](TfrmConst *e) {
             // Takes all five columns and then gives two back, which exercises both directions of
             // the column lists and shows that a, b and c keep their order.
             e->btnInsAllClick();
             select(e->lstIdxCol, {u"room"_s, u"during"_s});
             e->btnDelClick();
         },
         {u"ALTER TABLE s.n ADD CONSTRAINT n_u"_s, u"UNIQUE (a, b, c)"_s, u";"_s}, "UNIQUE (a, b, c)"},
        {"check over two lines", ckCheck, "n_ck", [](TfrmConst *e) { e->txtCheck->SetText(u"b > 0\nOR b IS NULL"_s); },
         {u"ALTER TABLE s.n ADD CONSTRAINT n_ck"_s, u"CHECK (b > 0 OR b IS NULL)"_s, u";"_s},
         "CHECK (((b > 0) OR (b IS NULL)))"},
        {"two-column foreign key", ckForeign, "n_fk",
         [](TfrmConst *e) {
             reference(e, u"s"_s, u"p"_s, u"p_bc"_s, {u"c"_s, u"b"_s});
             e->SetDeleteAction(2);
         },
         {u"ALTER TABLE s.n ADD CONSTRAINT n_fk"_s,
          u"FOREIGN KEY (c, b) REFERENCES s.p(b, c) ON UPDATE NO ACTION ON DELETE CASCADE"_s, u";"_s},
         "FOREIGN KEY (c, b) REFERENCES s.p(b, c) ON DELETE CASCADE"},
        {"exclude on gist", ckExclude, "n_x",
         [](TfrmConst *e) {
             e->cmbAccessMethod->setCurrentText(u"GIST"_s);
             // Four rows are the heading and three data rows. Row 2 is left blank on purpose: the
             // script must go from room straight to during without an empty element between them.
             e->grdExclude->SetRowCount(4);
             // DESC, LAST and whatever_ops are filled in although the method is GIST. The expected
             // script has only "room WITH =", so none of the three may reach the server, which
             // would reject the order and the unknown operator class.
             const QStringList r1{u"room"_s, u"DESC"_s, u"LAST"_s, u"whatever_ops"_s, u"="_s};
             const QStringList r3{u"during"_s, QString(), QString(), QString(), u"&&"_s};
             e->grdExclude->SetRows(1, r1);
             e->grdExclude->SetRows(3, r3);
         },
         {u"ALTER TABLE s.n ADD CONSTRAINT n_x"_s, u"EXCLUDE USING GIST (room WITH =, during WITH &&)"_s, u";"_s},
         "EXCLUDE USING gist (room WITH =, during WITH &&)"},
    };
    for (const auto &c : cases) {
        TfrmConst *e = newConstraint(u"s"_s, u"n"_s, QString::fromLatin1(c.name), c.kind);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->windowTitle(), u"CONSTRAINT - 新規"_s);
        EXPECT_TRUE(e->pnlName->isEnabled());
        c.fill(e);
        // Compared before compiling, because afterwards the form holds an existing constraint and
        // its script would begin with a DROP.
        EXPECT_EQ(e->BuildScript(), c.script) << c.what;
        compile(e);
        EXPECT_EQ(definition(u"s"_s, QString::fromLatin1(c.name)), QString::fromUtf8(c.after)) << c.what;
        // After a successful run the same window goes on as the editor of an existing constraint:
        // no longer new, titled with its name, and with the name locked.
        EXPECT_FALSE(e->IsNew()) << c.what;
        EXPECT_TRUE(e->windowTitle().contains(QString::fromLatin1(c.name))) << c.what;
        EXPECT_FALSE(e->pnlName->isEnabled()) << c.what;
        e->Release();
    }

    // Changing an existing constraint drops it (schema always written) and adds it again
    // with its index's tablespace, while ShowStorageSource is on.
    TfrmConst *e = open(u"s"_s, u"n_u"_s, u"n"_s);
    ASSERT_NE(e, nullptr);
    // Removes one column of (a, b, c), so the UNIQUE must come back as (a, b).
    select(e->lstIdxCol, {u"c"_s});
    e->btnDelClick();
    EXPECT_EQ(e->BuildScript(),
              QStringList({u"ALTER TABLE s.n DROP CONSTRAINT n_u"_s, u";"_s, u"ALTER TABLE s.n ADD CONSTRAINT n_u"_s,
                           u"UNIQUE (a, b)"_s, u"USING INDEX"_s, u"TABLESPACE pg_default"_s, u";"_s}));
    {
        // Limited to this block, so the compile that follows runs with the storage option back on.
        const ScopedValue show(Option.ShowStorageSource, false);
        EXPECT_EQ(e->BuildScript(), QStringList({u"ALTER TABLE s.n DROP CONSTRAINT n_u"_s, u";"_s,
                                                 u"ALTER TABLE s.n ADD CONSTRAINT n_u"_s, u"UNIQUE (a, b)"_s, u";"_s}));
    }
    compile(e);
    EXPECT_EQ(definition(u"s"_s, u"n_u"_s), u"UNIQUE (a, b)"_s);
    // The key list agrees with the server again and the edit no longer counts as pending.
    EXPECT_EQ(items(e->lstIdxCol), QStringList({u"a"_s, u"b"_s}));
    EXPECT_FALSE(e->Modified());

    // The CHECK as loaded keeps its one pair of parentheses.
    TfrmConst *ck = open(u"s"_s, u"n_ck"_s, u"n"_s);
    ASSERT_NE(ck, nullptr);
    // PostgreSQL reports CHECK (((b > 0) OR (b IS NULL))), and the editor holds the part inside
    // the outer pair, ((b > 0) OR (b IS NULL)). Appending to it therefore keeps the OR grouped.
    // Trimming keeps a trailing line break from ending up in the middle of the expression.
    ck->txtCheck->SetText(ck->txtCheck->GetText().trimmed() + u" AND c IS NULL"_s);
    EXPECT_EQ(ck->BuildScript(),
              QStringList({u"ALTER TABLE s.n DROP CONSTRAINT n_ck"_s, u";"_s, u"ALTER TABLE s.n ADD CONSTRAINT n_ck"_s,
                           u"CHECK (((b > 0) OR (b IS NULL)) AND c IS NULL)"_s, u";"_s}));
    compile(ck);
    EXPECT_EQ(definition(u"s"_s, u"n_ck"_s), u"CHECK ((((b > 0) OR (b IS NULL)) AND (c IS NULL)))"_s);

    // The foreign key's actions.
    TfrmConst *fk = open(u"s"_s, u"n_fk"_s, u"n"_s);
    ASSERT_NE(fk, nullptr);
    fk->SetUpdateAction(1);
    fk->SetDeleteAction(3);
    // The setters stand in for clicks on the buttons; the flag is raised by hand so that the form
    // counts as edited.
    fk->SetModified(true);
    compile(fk);
    EXPECT_EQ(definition(u"s"_s, u"n_fk"_s),
              u"FOREIGN KEY (c, b) REFERENCES s.p(b, c) ON UPDATE RESTRICT ON DELETE SET NULL"_s);

    // Drop.
    sink.answerWith(IDYES);
    fk->actDelete->trigger();
    // Two messages came: the question, now second from the end, and the confirmation after it.
    EXPECT_EQ(sink.requests()[sink.requests().size() - 2].Text, u"オブジェクトを削除しますか？"_s);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_TRUE(definition(u"s"_s, u"n_fk"_s).isNull());
}

// Guards the parts of a definition that have no control on the form. As a change means DROP and
// ADD, a clause the editor did not carry over would be lost without a word; each case makes a
// small edit and expects the rest of the definition back.
TEST_F(ConstEditor, ReCreationKeepsWhatTheFormCannotShow)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.k (a int, b int, c int, r int4range, d text)"_s));
    const struct {
        const char *what;
        const char *add;
        const char *name;
        // The two words are recognised first, so anything else is taken as the name of a column of
        // s.k.
        const char *change; // "check" edits the expression, "update" the update action, a column adds it
        // The definition with just the edit worked in. For k_pk, PostgreSQL's text does not
        // mention the storage parameters, so these are read from pg_class further down; for k_x
        // they are part of the text.
        const char *after;
    } cases[] = {
        {"include, storage parameters and deferrable",
         "ALTER TABLE s.k ADD CONSTRAINT k_pk PRIMARY KEY (a) INCLUDE (c) WITH (fillfactor=70) DEFERRABLE INITIALLY "
         "DEFERRED",
         "k_pk", "b", "PRIMARY KEY (a, b) INCLUDE (c) DEFERRABLE INITIALLY DEFERRED"},
        {"nulls not distinct", "ALTER TABLE s.k ADD CONSTRAINT k_u UNIQUE NULLS NOT DISTINCT (b)", "k_u", "c",
         "UNIQUE NULLS NOT DISTINCT (b, c)"},
        {"no inherit and not valid", "ALTER TABLE s.k ADD CONSTRAINT k_ck CHECK (a > 0) NO INHERIT NOT VALID", "k_ck",
         "check", "CHECK (((a > 0) AND (a < 100))) NO INHERIT NOT VALID"},
        {"match full, set null columns, deferrable, not valid",
         "ALTER TABLE s.k ADD CONSTRAINT k_fk FOREIGN KEY (b, c) REFERENCES s.p (b, c) MATCH FULL ON DELETE SET NULL "
         "(b) DEFERRABLE NOT VALID",
         "k_fk", "update",
         "FOREIGN KEY (b, c) REFERENCES s.p(b, c) MATCH FULL ON UPDATE CASCADE ON DELETE SET NULL (b) DEFERRABLE NOT "
         "VALID"},
        {"exclude with storage parameters and a predicate",
         "ALTER TABLE s.k ADD CONSTRAINT k_x EXCLUDE USING gist (r WITH &&) WITH (fillfactor=80) WHERE (a > 0) "
         "DEFERRABLE",
         "k_x", "c", "EXCLUDE USING gist (r WITH &&, c WITH =) WITH (fillfactor='80') WHERE ((a > 0)) DEFERRABLE"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.add))) << c.what;
        TfrmConst *e = open(u"s"_s, QString::fromLatin1(c.name), u"k"_s);
        ASSERT_NE(e, nullptr) << c.what;
        const QString change = QString::fromLatin1(c.change);
        if (change == u"check") {
            e->txtCheck->SetText(u"a > 0 AND a < 100"_s);
        } else if (change == u"update") {
            e->SetUpdateAction(2);
            e->SetModified(true);
        } else if (e->ConstKind() == ckExclude) {
            // The grid holds a heading and the one element r. A third row makes room for c, whose
            // order and operator class stay blank and so take the server's defaults.
            e->grdExclude->SetRowCount(3);
            e->grdExclude->SetRows(2, {change, QString(), QString(), QString(), u"="_s});
            e->SetModified(true);
        } else {
            select(e->lstTabCol, {change});
            e->btnInsClick();
        }
        compile(e);
        EXPECT_EQ(definition(u"s"_s, QString::fromLatin1(c.name)), QString::fromUtf8(c.after)) << c.what;
        // The index is a new one after the re-creation, so fillfactor=70 is there only if the ADD
        // carried it.
        if (QString::fromLatin1(c.name) == u"k_pk") {
            EXPECT_EQ(db->scalar(u"SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = 'k_pk'"_s),
                      u"fillfactor=70"_s);
        }
        e->Release();
    }

    // An element the grid cannot hold (an expression, a collation) is refused with a
    // message; the constraint stays as it was.
    ASSERT_TRUE(db->exec(u"ALTER TABLE s.k ADD CONSTRAINT k_xe EXCLUDE USING btree ((a + 1) WITH =, d COLLATE \"C\" "
                         "WITH =)"_s));
    const QString before = definition(u"s"_s, u"k_xe"_s);
    TfrmConst *e = open(u"s"_s, u"k_xe"_s, u"k"_s);
    ASSERT_NE(e, nullptr);
    // Nothing is really edited; the flag alone makes Compile go on to building a script, where the
    // definition is refused.
    e->SetModified(true);
    // Called without waiting for a run, as the refusal comes before an execution window is needed.
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text,
              u"この制約の定義は定義情報ページでは再作成できません。SQLウィンドウで変更して下さい。"_s);
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(definition(u"s"_s, u"k_xe"_s), before);
    // The edits stay pending after a refusal.
    EXPECT_TRUE(e->Modified());
}

// Changing a key or a CHECK drops the constraint and adds it again; what it and its index
// carried is given back in the same preview: the constraint's comment, its index's comment
// and the extensions that index depends on, the table's CLUSTER mark and replica identity
// (a table must never be left marked as identified by an index while no index is). What
// cannot be kept is named before anything is sent. Each as the user works: columns clicked over, the CHECK typed, 作成 from the menu,
// the preview's OK; the twins beside the changed constraint keep all they carry.
TEST_F(ConstEditor, ReCreationGivesBackWhatTheConstraintCarriesOrNamesWhatItCannot)
{
    const ScopedValue lower(Option.UseLowerName, false);
    // The statements are read from the preview, so it has to appear.
    const ScopedValue preview(Option.ShowDDL, true);
    // The tables come in look-alike pairs: s.uq, and a table whose name itself contains the quote
    // marks, "uq", with a constraint named likewise. If the quoted form of a name were taken for
    // the name itself, the comments or marks would land on the wrong one. Both tables also have a
    // uq_ck, so a lookup that forgets the table would be noticed.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.uq (id int NOT NULL, v int NOT NULL, w int);
        ALTER TABLE s.uq ADD CONSTRAINT uq_c UNIQUE (id);
        ALTER TABLE s.uq REPLICA IDENTITY USING INDEX uq_c; CLUSTER s.uq USING uq_c;
        COMMENT ON CONSTRAINT uq_c ON s.uq IS 'uq comment'; COMMENT ON INDEX s.uq_c IS 'uq index comment';
        ALTER TABLE s.uq ADD CONSTRAINT uq_ck CHECK (v > 0); COMMENT ON CONSTRAINT uq_ck ON s.uq IS 'it''s checked';
        CREATE TABLE s."""uq""" (id int NOT NULL, v int NOT NULL);
        ALTER TABLE s."""uq""" ADD CONSTRAINT """uq_c""" UNIQUE (id);
        ALTER TABLE s."""uq""" REPLICA IDENTITY USING INDEX """uq_c"""; CLUSTER s."""uq""" USING """uq_c""";
        COMMENT ON CONSTRAINT """uq_c""" ON s."""uq""" IS 'twin'; COMMENT ON INDEX s."""uq_c""" IS 'twin index';
        ALTER TABLE s."""uq""" ADD CONSTRAINT uq_ck CHECK (v > 0); COMMENT ON CONSTRAINT uq_ck ON s."""uq""" IS 'twin';
        CREATE TABLE s.pk (id int CONSTRAINT "PK" PRIMARY KEY, v int NOT NULL);
        CLUSTER s.pk USING "PK"; COMMENT ON CONSTRAINT "PK" ON s.pk IS 'pk';
        CREATE TABLE s.fkp (a int CONSTRAINT fkp_a UNIQUE, b int); COMMENT ON CONSTRAINT fkp_a ON s.fkp IS 'fk';
        CREATE TABLE s.fkc (a int CONSTRAINT fkc_a_fkey REFERENCES s.fkp (a));
        CREATE TABLE s.ext (id int NOT NULL, v int NOT NULL, CONSTRAINT "Ext u" UNIQUE (id));
        ALTER INDEX s."Ext u" DEPENDS ON EXTENSION plpgsql;
    )sql"_s));
    // The constraint, its index (with the extensions it depends on) and its table as psql
    // reads them.
    const auto held = [](const QString &table, const QString &name) {
        // One line per constraint: definition, its comment, the index's comment, clustered,
        // replica identity index, the table's replica identity letter and the extensions. A
        // missing text reads "-". The outer join to pg_index keeps CHECK constraints, which have
        // no index, and gives them f and f. The letter belongs to the table: i means by index, d
        // the default. An unknown constraint gives an empty result.
        return db->scalar(
            uR"(SELECT concat_ws(' | ', pg_get_constraintdef(k.oid), coalesce(obj_description(k.oid, 'pg_constraint'), '-'),
                    coalesce(obj_description(k.conindid, 'pg_class'), '-'), coalesce(x.indisclustered, false),
                    coalesce(x.indisreplident, false), t.relreplident,
                    coalesce((SELECT string_agg(e.extname, ',') FROM pg_depend d JOIN pg_extension e ON e.oid = d.refobjid
                              WHERE d.classid = 'pg_class'::regclass AND d.objid = k.conindid AND d.deptype = 'x'), '-'))
                FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid LEFT JOIN pg_index x ON x.indexrelid = k.conindid
                WHERE t.relnamespace = 's'::regnamespace AND t.relname = %1 AND k.conname = %2)"_s
                .arg(QuoteLiteral(table), QuoteLiteral(name)));
    };
    const auto addColumn = [](const char *column) {
        // Captures the pointer, not the text, so it must be given a string that outlives the
        // cases; the literals used here do.
        return [column](TfrmConst *e) { clickKeyColumn(e->lstTabCol, e->btnIns, column); };
    };
    // The cases run in order on the same tables. The first leaves uq_c as UNIQUE (id, v), from
    // which the second starts, and the later CHECK case still expects the table's letter i because
    // the replica identity was restored and then left alone by the refused change.
    const struct {
        const char *what;
        const char *table;
        const char *name;
        std::function<void(TfrmConst *)> change;
        QString refused;    // shown before anything is sent; empty: none
        QStringList shown;  // statements the preview shows after the ADD
        QString after;      // what psql reads then
    } cases[] = {
        {"a UNIQUE key with both comments, CLUSTER and replica identity, a NOT NULL column added", "uq", "uq_c",
         addColumn("v"), {},
         {u"COMMENT ON CONSTRAINT uq_c ON s.uq IS 'uq comment'"_s, u"COMMENT ON INDEX s.uq_c IS 'uq index comment'"_s,
          u"ALTER TABLE s.uq CLUSTER ON uq_c"_s, u"ALTER TABLE s.uq REPLICA IDENTITY USING INDEX uq_c"_s},
         u"UNIQUE (id, v) | uq comment | uq index comment | t | t | i | -"_s},
        {"a column that takes NULL added to the replica identity", "uq", "uq_c", addColumn("w"),
         IndexReplicaIdentityRefusal(u"s.uq"_s, u"NULL を許す列 w を含む"_s), {}, {}},
        {"a primary key with its comment and CLUSTER", "pk", "PK", addColumn("v"), {},
         {u"COMMENT ON CONSTRAINT \"PK\" ON s.pk IS 'pk'"_s, u"ALTER TABLE s.pk CLUSTER ON \"PK\""_s},
         u"PRIMARY KEY (id, v) | pk | - | t | f | d | -"_s},
        {"a key whose index depends on an extension", "ext", "Ext u", addColumn("v"), {},
         {u"ALTER INDEX s.\"Ext u\" DEPENDS ON EXTENSION plpgsql"_s}, u"UNIQUE (id, v) | - | - | f | f | d | plpgsql"_s},
        {"a CHECK given another expression keeps its comment", "uq", "uq_ck",
         [](TfrmConst *e) {
             // Real clicks and keys: the page is brought forward, the memo gets the focus,
             // Ctrl+End goes behind the loaded (v > 0), and the typed text makes it (v > 0) AND v
             // < 9.
             testsupport::showPageOf(e->txtCheck);
             testsupport::click(e->txtCheck);
             testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
             testsupport::typeTextTo(e, u" AND v < 9"_s);
         },
         {}, {u"COMMENT ON CONSTRAINT uq_ck ON s.uq IS 'it''s checked'"_s},
         u"CHECK (((v > 0) AND (v < 9))) | it's checked | - | f | f | i | -"_s},
        {"a key a foreign key uses is named in the program's words", "fkp", "fkp_a", addColumn("b"),
         u"次のものは作り直したオブジェクトに引き継げないため、削除して作り直すことはできません。\n\n"
         "テーブル s.fkc の制約 fkc_a_fkey（これに依存しています）"_s,
         {}, {}},
    };
    // Taken once before any change; the twins are compared with it after each case.
    const QString twinKey = held(u"\"uq\""_s, u"\"uq_c\""_s), twinCheck = held(u"\"uq\""_s, u"uq_ck"_s);
    // An empty text would mean the query found nothing, and the comparisons below would then pass
    // without checking anything.
    ASSERT_FALSE(twinKey.isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QString::fromUtf8(c.table), name = QString::fromUtf8(c.name);
        const QString before = held(table, name);
        ASSERT_FALSE(before.isEmpty());
        TfrmConst *e = open(u"s"_s, name, table);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(activate(e));
        c.change(e);
        ASSERT_TRUE(e->Modified());
        // The number of messages so far, so that a later one can be told from those of earlier
        // cases.
        const qsizetype asked = sink.requests().size();
        conn->dbsMain.ClearTrace();
        // Tracing covers the compile alone; statements of the opening of the editor must not mix
        // into the check of what a refused change sends.
        conn->dbsMain.SetTraceEnabled(true);
        // The argument tells whether a preview is expected; for a refused change none may open.
        const QString shown = compileFromMenu(c.refused.isEmpty());
        conn->dbsMain.SetTraceEnabled(false);
        const QStringList lines = TextToLines(shown);
        if (!c.refused.isEmpty()) {
            // An ASSERT, since the next line reads the message at that position.
            ASSERT_GT(sink.requests().size(), asked);
            EXPECT_EQ(sink.requests().at(asked).Text.toStdString(), c.refused.toStdString());
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
            // A refusal may look things up but must not change anything, so each statement sent
            // has to be a query.
            for (const QString &text : conn->dbsMain.TraceTexts())
                EXPECT_TRUE(text.trimmed().startsWith(u"SELECT"_s, Qt::CaseInsensitive) || text.trimmed().startsWith(u"WITH"_s))
                    << "sent: " << text.toStdString();
            EXPECT_EQ(held(table, name).toStdString(), before.toStdString());
        } else {
            // A change that can be carried out asks and warns about nothing outside the preview.
            EXPECT_EQ(sink.requests().size(), asked) << sink.last().Text.toStdString();
            // Compared as whole lines, so each restoring statement must stand on a line of its
            // own. Their order is not checked here; that they worked is shown by what the server
            // holds next.
            for (const QString &statement : c.shown)
                EXPECT_TRUE(lines.contains(statement)) << statement.toStdString() << "\n" << shown.toStdString();
            EXPECT_EQ(held(table, name).toStdString(), c.after.toStdString());
            EXPECT_FALSE(e->Modified());
        }
        EXPECT_EQ(held(u"\"uq\""_s, u"\"uq_c\""_s), twinKey);
        EXPECT_EQ(held(u"\"uq\""_s, u"uq_ck"_s), twinCheck);
        e->SetModified(false);
        e->Release();
        // Deletes the released editor now, so the next case does not find the window of this one
        // still in the frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ConstEditor, ExportReplayedOnAnEmptyCopyGivesTheSameDefinition)
{
    // A second database with the same tables but none of the constraints of s.t, so whatever is
    // found there later came from the scripts.
    testdb::FreshDatabase copy(u"constcopy"_s);
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(copy.exec(QString::fromUtf8(Tables)));
    // Clauses the form has no control for: INCLUDE, storage parameters, MATCH FULL, NOT VALID, NO
    // INHERIT, a predicate and deferral. Only the table, without constraints, is then made in the
    // copy.
    ASSERT_TRUE(db->exec(u"CREATE TABLE s.e (a int, b int, c int, r int4range);"
                         "ALTER TABLE s.e ADD CONSTRAINT e_pk PRIMARY KEY (a) INCLUDE (c) WITH (fillfactor=60) "
                         "DEFERRABLE;"
                         "ALTER TABLE s.e ADD CONSTRAINT e_fk FOREIGN KEY (b, c) REFERENCES s.p (b, c) MATCH FULL "
                         "NOT VALID;"
                         "ALTER TABLE s.e ADD CONSTRAINT e_ck CHECK (a <> 0) NO INHERIT;"
                         "ALTER TABLE s.e ADD CONSTRAINT e_x EXCLUDE USING gist (r WITH &&) WHERE (b > 0) "
                         "INITIALLY DEFERRED"_s));
    ASSERT_TRUE(copy.exec(u"CREATE TABLE s.e (a int, b int, c int, r int4range)"_s));
    const ScopedValue lower(Option.UseLowerName, false);
    const std::pair<const char *, const char *> constraints[] = {
        {"t_pk", "t"}, {"t_u", "t"}, {"t_ck", "t"}, {"t_fk", "t"}, {"t_x", "t"}, {"t_xb", "t"},
        {"e_pk", "e"}, {"e_fk", "e"}, {"e_ck", "e"}, {"e_x", "e"},
    };
    for (const auto &[name, table] : constraints) {
        const QString script = exported(u"s"_s, QString::fromLatin1(name), QString::fromLatin1(table));
        ASSERT_FALSE(script.isEmpty()) << name;
        // An export is meant for a place where the constraint does not exist yet; a DROP, as in a
        // re-creation, would fail there.
        EXPECT_FALSE(script.contains(u"DROP"_s)) << name;
        ASSERT_TRUE(copy.exec(script)) << name << "\n" << script.toStdString();
        // Both sides are PostgreSQL's wording, so differences in layout or parentheses between the
        // script and the original do not matter.
        EXPECT_EQ(definition(u"s"_s, QString::fromLatin1(name), &copy), definition(u"s"_s, QString::fromLatin1(name)))
            << name;
    }
    // The storage parameters of a key's index travel with it.
    EXPECT_EQ(copy.scalar(u"SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = 'e_pk'"_s),
              u"fillfactor=60"_s);
    EXPECT_EQ(TextToLines(exported(u"s"_s, u"t_pk"_s, u"t"_s)),
              QStringList({u"ALTER TABLE s.t ADD CONSTRAINT t_pk"_s, u"PRIMARY KEY (a)"_s, u"USING INDEX"_s,
                           u"TABLESPACE pg_default"_s, u";"_s}));
    {
        // Without the storage clause, USING INDEX is not written either.
        const ScopedValue show(Option.ShowStorageSource, false);
        EXPECT_EQ(TextToLines(exported(u"s"_s, u"t_pk"_s, u"t"_s)),
                  QStringList({u"ALTER TABLE s.t ADD CONSTRAINT t_pk"_s, u"PRIMARY KEY (a)"_s, u";"_s}));
    }
    // A constraint that does not exist writes nothing at all, not a half statement.
    EXPECT_TRUE(exported(u"s"_s, u"nothing"_s, u"t"_s).isEmpty());
}

// The script output reads the catalogs without building the editor: its text is the one
// the hidden editor writes, byte for byte, under each storage option.
TEST_F(ConstEditor, ScriptOutputIsTheLoadedEditorsText)
{
    // Beyond the kinds and clauses of the other tests, this adds the key of a partitioned table,
    // whose index holds no data itself, and a table and a constraint with quotes, a blank and a
    // semicolon in their names.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.same (a int, b int, c int, r int4range);
        ALTER TABLE s.same ADD CONSTRAINT same_pk PRIMARY KEY (a) INCLUDE (c) WITH (fillfactor=70) DEFERRABLE;
        ALTER TABLE s.same ADD CONSTRAINT same_fk FOREIGN KEY (b, c) REFERENCES s.p (b, c) MATCH FULL NOT VALID;
        ALTER TABLE s.same ADD CONSTRAINT same_ck CHECK (a <> 0) NO INHERIT;
        ALTER TABLE s.same ADD CONSTRAINT same_x EXCLUDE USING gist (r WITH &&) WHERE (b > 0) INITIALLY DEFERRED;
        CREATE TABLE s.same_part (a int, CONSTRAINT same_part_pk PRIMARY KEY (a)) PARTITION BY RANGE (a);
        CREATE TABLE "s"."T ""q""" (a int CONSTRAINT "k;""1" UNIQUE);
    )sql"_s));
    // The reference text: a real editor is built and asked to write its script. EAbort is the
    // normal end of WriteScript here, thrown after the text is in the buffer, so the buffer is
    // read after the exception. WriteScript takes over the editor.
    const auto hiddenWindow = [this](const QString &name, const QString &table) {
        auto editor = std::make_unique<TfrmConst>(conn, u"s"_s, name, table, false);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmObjectEditor::WriteScript(std::move(editor), buffer), EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    const std::pair<const char *, const char *> constraints[] = {
        {"t_pk", "t"},       {"t_u", "t"},       {"t_ck", "t"},      {"t_fk", "t"},
        {"t_x", "t"},        {"t_xb", "t"},      {"same_pk", "same"}, {"same_fk", "same"},
        {"same_ck", "same"}, {"same_x", "same"}, {"same_part_pk", "same_part"}, {"k;\"1", "T \"q\""},
    };
    // The four combinations of the two options that decide about the storage clause.
    for (const bool show : {true, false})
        for (const bool storage : {true, false}) {
            const ScopedValue showOption(Option.ShowStorageSource, show);
            const ScopedValue storageOption(ScriptOption.Storage, storage);
            for (const auto &[name, table] : constraints) {
                const QString script = exported(u"s"_s, QString::fromUtf8(name), QString::fromUtf8(table));
                // Keeps two empty texts from passing as equal.
                EXPECT_TRUE(script.startsWith(u"ALTER TABLE "_s)) << name;
                EXPECT_EQ(script, hiddenWindow(QString::fromUtf8(name), QString::fromUtf8(table)))
                    << name << " " << show << storage;
            }
        }
    // Read ahead for a run over all of them, each constraint writes the same text without a
    // statement of its own.
    QList<TObjectEditorArgs> objects;
    // The texts written one by one, with both options back at their own values, as the measure for
    // the run with read-ahead.
    QStringList alone;
    for (const auto &[name, table] : constraints) {
        TObjectEditorArgs args;
        args.ObjectType = otConstraint;
        args.Schema = u"s"_s;
        args.ObjectName = QString::fromUtf8(name);
        args.TableName = QString::fromUtf8(table);
        objects << args;
        alone << exported(args.Schema, args.ObjectName, args.TableName);
    }
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.ClearTrace();
    {
        const TScriptPrefetch prefetch(conn, objects);
        // The constructor has done its reading by now. The count must stay the same through the
        // exports below, which shows that they are served from what was read ahead; the inner
        // block ends the read-ahead before tracing is switched off.
        const qsizetype ahead = conn->dbsMain.TraceTexts().size();
        for (qsizetype i = 0; i < objects.size(); ++i)
            EXPECT_EQ(exported(u"s"_s, objects[i].ObjectName, objects[i].TableName), alone[i])
                << objects[i].ObjectName.toStdString();
        EXPECT_EQ(conn->dbsMain.TraceTexts().size(), ahead) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
    }
    conn->dbsMain.SetTraceEnabled(false);
}

TEST_F(ConstEditor, StorageTextForTheTableEditor)
{
    // Only primary and unique keys get a tablespace text. t_x has an index as well, yet nothing is
    // added for it, just as for a foreign key, a CHECK or a name that does not exist.
    const struct {
        const char *name;
        const char *appended;
    } cases[] = {
        {"t_pk", "TABLESPACE pg_default"},
        {"t_u", "TABLESPACE pg_default"},
        {"t_fk", ""},
        {"t_ck", ""},
        {"t_x", ""},
        {"nothing", ""},
    };
    const ScopedValue lower(Option.UseLowerName, false);
    // The table editor's own window stands in as the owner; its source mode is taken.
    TfrmConst *owner = open(u"s"_s, u"t_ck"_s, u"t"_s);
    ASSERT_NE(owner, nullptr);
    const qsizetype asked = sink.requests().size();
    for (const auto &c : cases) {
        // The last line ends in a blank after USING INDEX, and the tablespace is appended to that
        // same line. The number of lines therefore stays 2, and for a kind without storage text
        // the line stays exactly as it was.
        QStringList lines{u"CREATE TABLE t ("_s, u"CONSTRAINT k PRIMARY KEY (a) USING INDEX "_s};
        // Ends in EAbort for each of these names, also when it had nothing to add, so a caller has
        // to expect the exception and look at the lines afterwards.
        EXPECT_THROW(TfrmConst::GetStorageScript(owner, u"s"_s, QString::fromLatin1(c.name), u"t"_s, lines), EAbort)
            << c.name;
        EXPECT_EQ(lines.size(), 2) << c.name;
        EXPECT_EQ(lines.last(), u"CONSTRAINT k PRIMARY KEY (a) USING INDEX "_s + QString::fromLatin1(c.appended))
            << c.name;
    }
    // A missing constraint says nothing.
    EXPECT_EQ(sink.requests().size(), asked);
}

TEST_F(ConstEditor, HostileNamesRoundTrip)
{
    const QString japanese = QString(21, QChar(0x5236)); // 63 bytes in UTF-8, the longest name
    // Quotes, a statement separator, the longest names in ASCII and in three-byte characters, and
    // mixed case with a blank. The schema and table carry quotes, a semicolon and the text of an
    // ADD CONSTRAINT clause too, so a script read back by looking for key words would go astray.
    const QString names[] = {u"q\"uote"_s, u"semi;colon"_s, QString(63, u'x'), japanese, u"Mixed Case"_s};
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA \"S;\"\"x\"; CREATE TABLE \"S;\"\"x\".\"t ADD CONSTRAINT (z\" "
                         "(\"a\"\"b\" int, \"日本\" int)"_s));
    const QString schema = u"S;\"x"_s;
    const QString table = u"t ADD CONSTRAINT (z"_s;
    for (const QString &name : names) {
        TfrmConst *e = newConstraint(schema, table, name, ckUnique);
        ASSERT_NE(e, nullptr);
        e->btnInsAllClick();
        compile(e);
        const QString def = definition(schema, name);
        ASSERT_EQ(def, u"UNIQUE (\"a\"\"b\", \"日本\")"_s) << name.toStdString();
        EXPECT_EQ(items(e->lstIdxCol), QStringList({u"a\"b"_s, u"日本"_s}));
        // Re-created under the same name.
        e->txtName->setText(name);
        // Without a real edit, this forces a DROP and an ADD under the unchanged name; the ADD can
        // only succeed if the DROP named the old constraint correctly.
        e->SetModified(true);
        compile(e);
        EXPECT_EQ(definition(schema, name), def);
        // Exported, dropped and replayed.
        const QString script = exported(schema, name, table);
        // Exported before the drop, as the catalog must still hold it, and dropped before the
        // replay, as the script has no DROP and the name would still be taken.
        ASSERT_TRUE(db->exec(u"ALTER TABLE "_s + QuoteIdent(schema) + u"."_s + QuoteIdent(table)
                             + u" DROP CONSTRAINT "_s + QuoteIdent(name)));
        ASSERT_TRUE(db->exec(script)) << script.toStdString();
        EXPECT_EQ(definition(schema, name), def);
        sink.answerWith(IDYES);
        e->actDeleteExecute();
        EXPECT_TRUE(definition(schema, name).isNull()) << name.toStdString();
    }
}

TEST_F(ConstEditor, ChecksRefuseWithTheirMessages)
{
    const struct {
        const char *what;
        int kind;
        std::function<void(TfrmConst *)> setup;
        const char *message;
        // The object name of the control that must hold the focus, so the user can type the
        // missing value at once.
        const char *focus;
        // False for the name and the schema, where the test makes no claim about the page.
        bool define; // the define page comes forward
    } cases[] = {
        {"no table", ckCheck, [](TfrmConst *e) { e->cmbTableName->setCurrentText(QString()); },
         "テーブルを設定して下さい。", "cmbTableName", true},
        {"foreign key without referenced schema", ckForeign,
         [](TfrmConst *e) { e->cmbRefSchema->setCurrentText(QString()); }, "スキーマを設定して下さい。", "cmbRefSchema",
         true},
        {"...table", ckForeign, [](TfrmConst *e) { e->cmbRefTable->setCurrentText(QString()); },
         "親テーブルを設定して下さい。", "cmbRefTable", true},
        {"...index", ckForeign, [](TfrmConst *e) { e->cmbRefIndex->setCurrentText(QString()); },
         "インデックスを設定して下さい。", "cmbRefIndex", true},
        {"no name", ckCheck, [](TfrmConst *e) { e->txtName->clear(); }, "名前を入力して下さい。", "txtName", false},
        {"no schema", ckCheck, [](TfrmConst *e) { e->cmbSchema->setCurrentText(QString()); },
         "スキーマ名を入力して下さい。", "cmbSchema", false},
        {"no key column", ckUnique, [](TfrmConst *e) { e->btnDelAllClick(); }, "列を指定して下さい。", "lstIdxCol",
         true},
    };
    // The frame is shown once, its first paint's logon dialog declined: shown inside the
    // loop, that paint came whenever a slow statement let events through, and its dialog
    // waited for an answer nobody gave.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    for (const auto &c : cases) {
        TfrmConst *e = newConstraint(u"s"_s, u"t"_s, u"c_check"_s, c.kind);
        ASSERT_NE(e, nullptr);
        // The controls of several kinds are filled whatever the kind is, so the form is complete
        // until setup takes one value away, and the message can only be about that one. For a
        // CHECK the reference is simply not used.
        e->txtCheck->SetText(u"a > 1"_s);
        e->btnInsAllClick();
        reference(e, u"s"_s, u"p"_s, u"p_bc"_s, {u"b"_s, u"c"_s});
        c.setup(e);
        // Leave the define page where the check can: the storage page is there for keys.
        if (c.kind == ckUnique)
            e->pagObject->setCurrentWidget(e->tabStorage);
        e->SetModified(true);
        // Compile alone, because the check stops it before anything runs.
        e->Compile(nullptr);
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING) << c.what;
        QWidget *focus = e->focusWidget();
        auto *control = e->findChild<QWidget *>(QString::fromUtf8(c.focus));
        // The focus may sit in a part inside the named control, such as the edit field of a combo
        // box, so a descendant counts as well.
        EXPECT_TRUE(focus && control && (focus == control || control->isAncestorOf(focus))) << c.what;
        if (c.define) {
            EXPECT_EQ(e->pagObject->currentWidget(), e->tabDefine) << c.what;
        }
        // The message came before anything was sent, so there is no constraint, and the form keeps
        // its edits.
        EXPECT_TRUE(definition(u"s"_s, u"c_check"_s).isNull()) << c.what;
        EXPECT_TRUE(e->Modified()) << c.what;
        e->SetModified(false);
        e->Release();
    }
}

TEST_F(ConstEditor, AFailingAddLeavesTheOldConstraintStanding)
{
    // The log shows the server's error whole: its first line, then the lines of its
    // DETAIL and of the objects it names.
    const struct {
        const char *what;
        const char *name;
        std::function<void(TfrmConst *)> change;
        // The consecutive log lines expected from the error onwards; what the log shows before and
        // after them is not compared.
        QStringList told;
    } cases[] = {
        {"a CHECK the rows violate", "dup_ck",
         [](TfrmConst *e) {
             e->txtCheck->SetText(u"a > 1"_s);
             e->SetModified(true);
         },
         {u"ERROR: check constraint \"dup_ck\" of relation \"dup\" is violated by some row"_s,
          u"SCHEMA NAME:  s"_s, u"TABLE NAME:  dup"_s, u"CONSTRAINT NAME:  dup_ck"_s}},
        {"a UNIQUE over duplicates", "dup_u",
         [](TfrmConst *e) {
             // Swaps b, which is unique, for a, which is 1 in both rows: the DROP succeeds and the
             // ADD after it fails on the key (a)=(1).
             e->btnDelAllClick();
             select(e->lstTabCol, {u"a"_s});
             e->btnInsClick();
         },
         {u"ERROR: could not create unique index \"dup_u\""_s, u"DETAIL:  Key (a)=(1) is duplicated."_s,
          u"SCHEMA NAME:  s"_s, u"TABLE NAME:  dup"_s, u"CONSTRAINT NAME:  dup_u"_s}},
    };
    for (const auto &c : cases) {
        const QString before = definition(u"s"_s, QString::fromLatin1(c.name));
        TfrmConst *e = open(u"s"_s, QString::fromLatin1(c.name), u"dup"_s);
        ASSERT_NE(e, nullptr) << c.what;
        c.change(e);
        ASSERT_TRUE(e->Modified()) << c.what;
        // Not the compile helper: the execution window stays open on the error and has to be read
        // and closed before waiting makes sense.
        e->Compile(nullptr);
        // The execution window stopped at the failed ADD and the unit was rolled back.
        ASSERT_NE(TfrmDDLExec::Current(), nullptr) << c.what;
        const QString log = TfrmDDLExec::Current()->txtLog->GetText();
        // Finds where the error starts; the index must be valid before the log is cut there.
        const qsizetype at = log.indexOf(c.told.first());
        ASSERT_GE(at, 0) << c.what << log.toStdString();
        // Split at the line feed and freed of carriage returns, so either kind of line end
        // compares equal.
        EXPECT_EQ(log.mid(at).split(u'\n').mid(0, c.told.size()).replaceInStrings(u"\r"_s, QString()), c.told)
            << c.what << log.toStdString();
        TfrmDDLExec::Current()->close();
        TfrmDDLExec::WaitProc();
        // The DROP before the failing ADD had already gone through, so the old definition is here
        // only because both were undone together. The edits stay, ready to be corrected.
        EXPECT_EQ(definition(u"s"_s, QString::fromLatin1(c.name)), before) << c.what;
        EXPECT_TRUE(e->Modified()) << c.what;
        e->SetModified(false);
        e->Release();
    }
}

TEST_F(ConstEditor, AConstraintDroppedElsewhereLeavesNoWindow)
{
    ASSERT_TRUE(db->exec(u"ALTER TABLE s.t ADD CONSTRAINT gone CHECK (b > 0)"_s));
    TfrmConst *e = open(u"s"_s, u"gone"_s, u"t"_s);
    ASSERT_NE(e, nullptr);
    // Dropped over the test's own connection, so the open editor knows nothing of it until it
    // refreshes.
    ASSERT_TRUE(db->exec(u"ALTER TABLE s.t DROP CONSTRAINT gone"_s));
    e->actRefresh->trigger();
    EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONERROR);
    // The window goes in two steps: pending events let it close, and the deferred delete then
    // removes it, so both are needed before counting editors.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors().isEmpty());
    // Opening a constraint that is gone gives the same message and no window, and the caller gets
    // null.
    EXPECT_EQ(open(u"s"_s, u"gone"_s, u"t"_s), nullptr);
    EXPECT_EQ(sink.last().Text, u"定義情報を読み込めませんでした。"_s);
}

TEST_F(ConstEditor, OpensFromTheObjectListAndTheNewButton)
{
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"CONSTRAINT"_s}));
    const QList<QTreeWidgetItem *> found = conn->lstObject->findItems(u"t_fk"_s, Qt::MatchExactly);
    // More than one match would mean a constraint is listed twice.
    ASSERT_EQ(found.size(), 1);
    QTreeWidgetItem *item = found.first();
    // A double click selects the row it lands on before the list reports it.
    conn->lstObject->setCurrentItem(item);
    // Emitted by hand, with no mouse involved, which is why the row had to be made current just
    // before.
    emit conn->lstObject->itemDoubleClicked(item, 0);
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors().first()->txtName->text(), u"t_fk"_s);
    EXPECT_EQ(editors().first()->cmbTableName->currentText(), u"t"_s);
    EXPECT_EQ(editors().first()->ConstKind(), ckForeign);
    // The same constraint again brings the open window forward.
    conn->lstObject->setCurrentItem(item);
    emit conn->lstObject->itemDoubleClicked(item, 0);
    // Still one: an open constraint is found again and not opened a second time.
    EXPECT_EQ(editors().size(), 1);

    QAction button;
    // The new button tells what to create through this property, so any action that carries it can
    // stand in for the button.
    button.setProperty("ImageIndex", otConstraint);
    conn->actNewExecute(&button);
    ASSERT_EQ(editors().size(), 2);
    // The list order is not relied on; of the two windows, the one that is new is taken.
    TfrmConst *fresh = editors().first()->IsNew() ? editors().first() : editors().last();
    EXPECT_EQ(fresh->windowTitle(), u"CONSTRAINT - 新規"_s);
    EXPECT_TRUE(fresh->pnlName->isEnabled());
    EXPECT_TRUE(fresh->pnlObj->isEnabled());
    // With no kind chosen yet, the form starts as a primary key.
    EXPECT_EQ(fresh->ConstKind(), ckPrimary);
    EXPECT_FALSE(fresh->actDelete->isEnabled());
}

// Opening the editor on a table with a thousand indexes and constraints sends the same
// statements as on a table with one of each: nothing is read per index or constraint
// (bench_consteditor measures the open beside psql, target 200 ms).
TEST_F(ConstEditor, OpensOnATableWithAThousandIndexesAndConstraintsWithTheStatementsOfASmallOne)
{
    // Builds 50 CHECKs, 950 indexes and the primary key in one text. The table gets id and c0 to
    // c49, which are the 51 columns expected below.
    QString sql = u"CREATE TABLE s.wide (id int PRIMARY KEY"_s;
    for (int i = 0; i < 50; ++i)
        sql += u", c%1 int CONSTRAINT wide_ck%1 CHECK (c%1 > 0)"_s.arg(i);
    sql += u");"_s;
    // The two numbers spread the indexes over different pairs of columns: index 73 is on (c23,
    // c1), from 73 % 50 and 73 / 50.
    for (int i = 0; i < 950; ++i)
        sql += u"CREATE INDEX wide_%1 ON s.wide (c%2, c%3);"_s.arg(i).arg(i % 50).arg((i / 50) % 50);
    sql += u"CREATE TABLE s.narrow (id int PRIMARY KEY, c0 int CONSTRAINT narrow_ck0 CHECK (c0 > 0));"
           "CREATE INDEX narrow_0 ON s.narrow (c0);"_s;
    ASSERT_TRUE(db->exec(sql));
    const auto statements = [this](const QString &name, const QString &table, int columns) {
        TfrmConst *e = nullptr;
        const QStringList sent = testsupport::StatementsSent(conn->dbsMain, [&] { e = open(u"s"_s, name, table); });
        EXPECT_NE(e, nullptr) << name.toStdString();
        if (e) {
            // Shows that the editor really loaded the table; an open that gave up early would send
            // few statements and make the comparison worthless.
            EXPECT_EQ(e->lstTabCol->count(), columns) << name.toStdString();
            e->Release();
        }
        return sent;
    };
    statements(u"narrow_pkey"_s, u"narrow"_s, 2); // what is read once per connection window
    for (const auto &[wide, narrow] : {std::pair{u"wide_pkey"_s, u"narrow_pkey"_s}, {u"wide_ck10"_s, u"narrow_ck0"_s}}) {
        const QStringList onWide = statements(wide, u"wide"_s, 51);
        // Two empty lists would be equal too, so at least one statement is required before
        // comparing. The key and the CHECK are each compared with their counterpart on the small
        // table.
        EXPECT_FALSE(onWide.isEmpty());
        EXPECT_EQ(onWide, statements(narrow, u"narrow"_s, 2)) << wide.toStdString();
    }
}

} // namespace
