// The connection window around its list on the test server: the action states the
// selection and the tree node give, the list's keys, the find box and the copy keys,
// renaming objects of every kind by editing their captions (hostile names both ways),
// the text search through the objects' DDL and the rebuild of selected indexes.
#include "connfixture.h"

#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "connection/fgrep.h"
#include "connection/objeditors.h"
#include "connection/objlistitem.h"
#include "connection/objpaste.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktoptions.h"
#include "platform/db/dberror.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

namespace {

// Drives a logged-on connection window as a user would and checks the outcome on the server.
// SetUpTestSuite makes the schemas once and the tests share them, so a test that renames one of
// these objects gives it its old name back. A test opens a window with logonTo, finds rows with
// item, marks them with select and then triggers actions, sends keys or calls the window's
// methods. It compares the captions with what db reads from the catalogs and with the message
// boxes that sink recorded.
class ListInteraction : public ConnectionTest {
protected:
    static void SetUpTestSuite()
    {
        // The base class goes first because the script below already runs through db.
        ConnectionTest::SetUpTestSuite();
        // Each schema serves one group of tests. ren has the kinds to rename, among them two
        // overloads of f1, and other has a second t1 to catch a rename that goes by the bare name.
        // grp has four relations for the text search, and rix has two indexes on one table and a
        // third on another. The statements are plain CREATEs, so the script fails if one of the
        // schemas is already there.
        ASSERT_TRUE(db->exec(QStringLiteral(
            "CREATE SCHEMA ren;"
            " CREATE TABLE ren.t1 (id int PRIMARY KEY, x int CONSTRAINT c1 CHECK (x > 0));"
            " CREATE INDEX i1 ON ren.t1 (x);"
            " CREATE VIEW ren.v1 AS SELECT id FROM ren.t1;"
            " CREATE FUNCTION ren.f1(a int) RETURNS int LANGUAGE sql AS 'SELECT 1';"
            " CREATE FUNCTION ren.f1(a text) RETURNS int LANGUAGE sql AS 'SELECT 2';"
            " CREATE PROCEDURE ren.p1(a int) LANGUAGE sql AS 'SELECT 1';"
            " CREATE TYPE ren.ty1 AS (a int);"
            " CREATE FUNCTION ren.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
            " CREATE TRIGGER tr1 BEFORE INSERT ON ren.t1 FOR EACH ROW EXECUTE FUNCTION ren.tf();"
            " CREATE SEQUENCE ren.s1;"
            " CREATE MATERIALIZED VIEW ren.mv1 AS SELECT 1 AS a;"
            " CREATE AGGREGATE ren.ag1(numeric) (sfunc = numeric_add, stype = numeric);"
            " CREATE RULE r1 AS ON UPDATE TO ren.v1 DO INSTEAD NOTHING;"
            " CREATE SCHEMA other; CREATE TABLE other.t1 (id int);"
            " CREATE SCHEMA grp;"
            " CREATE TABLE grp.ga (id int); CREATE TABLE grp.gb (id int); CREATE TABLE grp.gc (id int);"
            " CREATE VIEW grp.gv AS SELECT 1 AS a;"
            " CREATE SCHEMA rix;"
            " CREATE TABLE rix.rt (a int, b int); CREATE INDEX ri1 ON rix.rt (a); CREATE INDEX ri2 ON rix.rt (b);"
            " CREATE TABLE rix.rt2 (a int); CREATE INDEX ri3 ON rix.rt2 (a);")));
    }

    // A window on Schema whose list shows every object of the schema.
    TfrmObject *logonTo(const QString &schema)
    {
        // Both options are set only for the length of this function, so a test that needs other
        // values while it works sets them itself.
        testsupport::ScopedValue<int> order(Option.TreeSort, 0);
        testsupport::ScopedValue<bool> level(Option.ShowLevel1, true);
        TfrmObject *w = logon(values(schema));
        if (!w)
            return nullptr;
        // Called directly so that the list is filled before the window is handed out, without
        // waiting for the tree's delayed change.
        w->lstTreeChange();
        return w;
    }
    static QTreeWidgetItem *item(TfrmObject *w, const QString &name, int code = -1)
    {
        // The first match in list order wins, and code -1 accepts any kind. The search goes by the
        // current caption, so after a rename a row is found only under its new name. The result is
        // null when nothing matches, which callers check before they use the row.
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstObject->topLevelItem(i);
            if (it->text(0) == name && (code < 0 || ItemImageIndex(it) == code))
                return it;
        }
        return nullptr;
    }
    static void select(TfrmObject *w, const QList<QTreeWidgetItem *> &items)
    {
        // Clearing first makes the selection exactly the given items, and an empty list leaves
        // nothing selected. The pointers are used unchecked, so none may be null.
        w->lstObject->clearSelection();
        for (QTreeWidgetItem *it : items)
            it->setSelected(true);
    }
    static QStringList names(TfrmObject *w)
    {
        QStringList list;
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            list << w->lstObject->topLevelItem(i)->text(0);
        // Sorted, so expected lists are written in alphabetical order whatever order the window
        // shows.
        list.sort();
        return list;
    }
    // The view makes its caption editor a child of the viewport, so null means that no caption is
    // being edited. A closed editor is deleted later from the event loop and is still found until
    // then, which is why tests send the DeferredDelete events before they look again.
    static QLineEdit *captionEditor(TfrmObject *w) { return w->lstObject->viewport()->findChild<QLineEdit *>(); }
    void activeFrame()
    {
        // A frame shown for the first time offers the logon dialog.
        whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
        showFrame();
        frame->activateWindow();
        // A failed ASSERT leaves only this function, and the calling test runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    // REINDEX writes the index into a new file, so a changed relfilenode proves a rebuild and an
    // equal one proves that the index was left alone. The name goes through regclass and is given
    // with its schema, because these schemas are not on the search path.
    QString relfilenode(const QString &index) const
    {
        return db->scalar(QStringLiteral("SELECT relfilenode FROM pg_class WHERE oid = '%1'::regclass").arg(index));
    }
};

// ---- States ------------------------------------------------------------------------------------

TEST_F(ListInteraction, StatesFollowTheSelectionAndTheTreeNode)
{
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    // Nothing selected: nothing to act on.
    w->lstObject->clearSelection();
    EXPECT_FALSE(w->Action("actOpen")->isEnabled());
    EXPECT_FALSE(w->Action("actDelete")->isEnabled());
    EXPECT_FALSE(w->Action("actPaste")->isEnabled());

    select(w, {item(w, "i1", otIndex)});
    EXPECT_TRUE(w->Action("actIndexFragment")->isEnabled());
    EXPECT_FALSE(w->Action("actCross")->isEnabled());
    EXPECT_TRUE(w->Action("actRename")->isEnabled());
    select(w, {item(w, "r1", otRule)});
    EXPECT_FALSE(w->Action("actRename")->isEnabled());
    EXPECT_FALSE(w->Action("actIndexFragment")->isEnabled());

    // Paste is offered while the copy list holds objects.
    CopyList().append({QStringLiteral("ren"), QStringLiteral("t1"), otTable, -1, QString()});
    // The copy list is not the window's own and would carry the entry into later tests. The guard
    // empties it even when an ASSERT further down ends the test early.
    const auto empty = qScopeGuard([] { CopyList().clear(); });
    w->mnuObject->popup(QPoint());   // the menu computes its states as it shows
    w->mnuObject->hide();
    EXPECT_TRUE(w->Action("actPaste")->isEnabled());

    // The schema node offers the submenu; a kind node below it the one action of its kind.
    EXPECT_TRUE(w->mnuNew1->menuAction()->isVisible());
    EXPECT_FALSE(w->Action("actNew")->isVisible());
    QTreeWidgetItem *schema = w->lstTree->currentItem();
    ASSERT_EQ(schema->text(0), QStringLiteral("ren"));
    QTreeWidgetItem *kind = nullptr;
    // The kind node is looked up by its caption, so the test does not depend on the order of the
    // nodes. If there is none, kind stays null and the ASSERT stops the test before the pointer is
    // used.
    for (int i = 0; i < schema->childCount(); ++i)
        if (schema->child(i)->text(0) == QLatin1String("VIEW"))
            kind = schema->child(i);
    ASSERT_NE(kind, nullptr);
    w->lstTree->setCurrentItem(kind);
    // Changing the current node does not settle the states at once, so the change is run by hand
    // before they are read.
    w->lstTreeChange();
    EXPECT_FALSE(w->mnuNew1->menuAction()->isVisible());
    EXPECT_TRUE(w->Action("actNew")->isVisible());
    EXPECT_EQ(w->Action("actNew")->property("ImageIndex").toInt(), otView);

    // The list drags its items and takes no drop.
    EXPECT_EQ(w->lstObject->dragDropMode(), QAbstractItemView::DragOnly);
    EXPECT_FALSE(w->lstObject->acceptDrops());
}

TEST_F(ListInteraction, TreePopupShowsWhatTheNodeOffers)
{
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    const auto visible = [w](const char *name) { return w->Action(QString::fromLatin1(name))->isVisible(); };
    // The popup takes its states from TreePopupNode and not from the current item, so setting the
    // node and calling the handler is enough and no menu has to open. The root offers the
    // server-wide actions, a schema node those of a schema.
    w->TreePopupNode = root;
    w->popTreePopup(w->popTree);
    EXPECT_FALSE(visible("actNew"));
    EXPECT_FALSE(visible("actLogon"));
    for (const char *name : {"actUser", "actStorage", "actSession", "actLock", "actDatabase", "actPerform", "actDBExport"})
        EXPECT_TRUE(visible(name)) << name;
    EXPECT_FALSE(visible("actDBLink"));

    w->TreePopupNode = root->child(0);
    w->popTreePopup(w->popTree);
    EXPECT_TRUE(visible("actNew"));
    EXPECT_TRUE(visible("actLogon"));
    EXPECT_TRUE(visible("actDBExport"));
    EXPECT_FALSE(visible("actUser"));
    // The first child may be the login schema or another one, and the two have different images,
    // so either is accepted.
    const int image = w->Action("actNew")->property("ImageIndex").toInt();
    EXPECT_TRUE(image == otSchema || image == otLoginSchema);
    w->TreePopupNode = nullptr;
}

// ---- Keys, find box --------------------------------------------------------------------------

TEST_F(ListInteraction, EnterOpensDeleteDeletesAndF2EditsOnlyWhatMayBeRenamed)
{
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    QStringList opened;
    RegisterObjectEditor(
        otView,
        [&opened](TfrmObject *Owner, const TObjectEditorArgs &a) -> QWidget * {
            opened << a.ObjectName;
            // Some window came up.
            return Owner;
        },
        {});
    const auto unregister = qScopeGuard([] { RegisterObjectEditor(otView, {}, {}); });
    int deleted = 0;
    // Replacing the handler counts the key press without dropping anything, so v1 is still there
    // for the F2 rows below.
    w->actDeleteExecute = [&deleted](QObject *) { ++deleted; };

    ASSERT_TRUE(pickObject(w, item(w, "v1", otView)));
    testsupport::keyTo(w, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{"v1"});
    ASSERT_TRUE(pickObject(w, item(w, "v1", otView)));
    testsupport::keyTo(w, Qt::Key_Delete);
    EXPECT_EQ(deleted, 1);

    // The rows are looked up before the loop runs, and the ASSERT inside the loop catches one that
    // was not found. The rule is the row that F2 must leave alone.
    struct Row {
        const char *Name;
        QTreeWidgetItem *Item;
        bool Edits;
    } rows[] = {
        {"a rule", item(w, "r1", otRule), false},
        {"a view of the login schema", item(w, "v1", otView), true},
        {"a constraint", item(w, "c1", otConstraint), true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        ASSERT_NE(r.Item, nullptr);
        ASSERT_TRUE(pickObject(w, r.Item));
        testsupport::keyTo(w, Qt::Key_F2);
        QLineEdit *editor = captionEditor(w);
        EXPECT_EQ(editor != nullptr, r.Edits);
        if (editor) {
            EXPECT_EQ(editor->text(), r.Item->text(0));
            testsupport::keyTo(w, Qt::Key_Escape);
            // Esc closes the editor but leaves its deletion to the event loop. Without this line
            // the check below would still find the old editor, and so would the next row.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_EQ(captionEditor(w), nullptr);
    }
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(ListInteraction, AnotherSchemasObjectIsNotEdited)
{
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    // The login is for ren while the list shows the tables of other. Both schemas have a t1, so a
    // rename that went by name alone would reach the wrong table. The key and the action must both
    // refuse before an editor opens.
    ASSERT_TRUE(showObjects(w, {"other", "TABLE"}));
    QTreeWidgetItem *t = item(w, "t1");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(pickObject(w, t));
    testsupport::keyTo(w, Qt::Key_F2);
    EXPECT_EQ(captionEditor(w), nullptr);
    w->Action("actRename")->trigger();
    EXPECT_EQ(captionEditor(w), nullptr);
}

TEST_F(ListInteraction, TheFindBoxTakesTheCopyKeysAndTheListGetsThemBack)
{
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    QAction *copy = w->Action("actCopy"), *paste = w->Action("actPaste");
    ASSERT_EQ(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
    // One event object serves all the sends, because sendEvent delivers it at once and does not
    // take ownership. The real focus never has to move.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(w->cmbFind->lineEdit(), &in);
    // The find box takes the shortcuts off the list's actions, so that Ctrl+C and Ctrl+V can work
    // on the text being typed. The list puts them back when it gets the focus.
    EXPECT_TRUE(copy->shortcut().isEmpty());
    EXPECT_TRUE(paste->shortcut().isEmpty());
    EXPECT_EQ(w->cmbFind->CharCase(), ecLowerCase);
    QCoreApplication::sendEvent(w->lstObject, &in);
    EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));

    Option.UseLowerName = true;
    // The letter case of the box is decided when it gets the focus, so the event is sent once more
    // after the option has changed.
    QCoreApplication::sendEvent(w->cmbFind->lineEdit(), &in);
    EXPECT_EQ(w->cmbFind->CharCase(), ecNormal);
}

// ---- Rename in place ---------------------------------------------------------------------------

TEST_F(ListInteraction, EveryKindRoundTripsThroughHostileNames)
{
    // With the option off, typed capitals become lower case, and "Mixed Case" would not come back
    // as it was given.
    testsupport::ScopedValue<bool> keepCase(Option.UseLowerName, true);
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    // PostgreSQL names hold at most 63 bytes, not characters. This character takes three bytes in
    // UTF-8, so 21 of them fill the limit exactly, and one more would be cut off by the server.
    const QString long63 = QString(21, QChar(0x8868));   // 21 × 3 bytes
    ASSERT_EQ(long63.toUtf8().size(), 63);
    // The first name breaks out of an identifier whose quotes are not doubled. The one with the
    // apostrophe and the backslash does the same to a string literal, and the last one looks as if
    // it were quoted already.
    const QStringList hostile = {QStringLiteral("x\"; DROP TABLE ren.t1; --"), long63, QStringLiteral("Mixed Case"),
                                 QStringLiteral("名前'の\\表"), QStringLiteral("\"q\"")};
    const struct {
        const char *Name;
        TObjType Kind;
    } rows[] = {
        {"t1", otTable},     {"i1", otIndex},     {"v1", otView},       {"p1", otProcedure},
        {"ty1", otType},     {"tr1", otTrigger},  {"s1", otSequence},   {"mv1", otMView},
        {"c1", otConstraint}, {"ag1", otAggregate},
    };
    // Ten kinds and five names make fifty round trips, each starting from and ending at the row's
    // plain name. If one stops halfway, the object keeps the hostile name and the later tests that
    // look for it fail too.
    for (const auto &r : rows) {
        for (const QString &name : hostile) {
            SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(QString::fromLatin1(r.Name), name).toStdString());
            QTreeWidgetItem *it = item(w, QString::fromLatin1(r.Name), r.Kind);
            ASSERT_NE(it, nullptr);
            w->lstObjectEdited(it, name);
            EXPECT_EQ(it->text(0), name);
            // The list is read again from the server, so the row found next carries the name
            // stored there and not just the caption that the edit left behind.
            w->ShowObject(false);
            QTreeWidgetItem *renamed = item(w, name, r.Kind);
            ASSERT_NE(renamed, nullptr);
            // On the way back the hostile name is the old one, so it has to be quoted in that
            // place of the statement as well.
            w->lstObjectEdited(renamed, QString::fromLatin1(r.Name));
            w->ShowObject(false);
            ASSERT_NE(item(w, QString::fromLatin1(r.Name), r.Kind), nullptr);
        }
    }
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(ListInteraction, AnOverloadIsRenamedByItsOwnArguments)
{
    testsupport::ScopedValue<bool> keepCase(Option.UseLowerName, false);
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    const QString textOid = db->scalar(QStringLiteral("SELECT 'ren.f1(text)'::regprocedure::oid"));
    QTreeWidgetItem *f = nullptr;
    // Both overloads are called f1, so the row is picked by its oid and not by its caption.
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        if (ItemSubItem(w->lstObject->topLevelItem(i), siOid) == textOid)
            f = w->lstObject->topLevelItem(i);
    ASSERT_NE(f, nullptr);
    w->lstObjectEdited(f, QStringLiteral("f1_text"));
    // The cast to regprocedure prints the argument types, which shows which overload was renamed.
    // The int version was created first and has the lower oid, so it comes first. The schema is
    // printed because ren is not on this session's search path.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(oid::regprocedure::text, ',' ORDER BY oid) FROM pg_proc"
                                        " WHERE pronamespace = 'ren'::regnamespace AND proname LIKE 'f1%'")),
              QStringLiteral("ren.f1(integer),ren.f1_text(text)"));
    // The same row is used again, which works only if it still stands for the function after the
    // first rename.
    w->lstObjectEdited(f, QStringLiteral("f1"));
}

TEST_F(ListInteraction, TriggerRenameFindsItsTableWhateverTheSearchPath)
{
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    // other.t1 has no such trigger: an unqualified table would be that one.
    w->ExecuteSQL(QStringLiteral("SET search_path = other"));
    // The path belongs to the window's session and would outlast a failed ASSERT, so a guard
    // resets it.
    const auto reset = qScopeGuard([w] { w->ExecuteSQL(QStringLiteral("RESET search_path")); });
    QTreeWidgetItem *tr = item(w, "tr1", otTrigger);
    ASSERT_NE(tr, nullptr);
    w->lstObjectEdited(tr, QStringLiteral("tr2"));
    // The query must give one value: tgrelid keeps to ren.t1, and tgisinternal leaves out the
    // triggers that the server makes for itself.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT tgname FROM pg_trigger WHERE tgrelid = 'ren.t1'::regclass"
                                        " AND NOT tgisinternal")),
              QStringLiteral("tr2"));
    w->lstObjectEdited(tr, QStringLiteral("tr1"));
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(ListInteraction, RenameCasesTheServerDecidesOrNeverSees)
{
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);

    // A name in use: the server's error, the old caption stays.
    QTreeWidgetItem *t1 = item(w, "t1", otTable);
    // Tables and views share one set of names within a schema, so the view v1 blocks the table's
    // new name. Called directly, the method lets the exception through, while an edit finished by
    // keys shows it in a message box.
    EXPECT_THROW(w->lstObjectEdited(t1, QStringLiteral("v1")), EDBError);
    EXPECT_EQ(t1->text(0), QStringLiteral("t1"));

    // The same name sends nothing: the object is gone, yet no error comes back.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE ren.gone (id int)")));
    w->ShowObject(false);
    QTreeWidgetItem *gone = item(w, "gone", otTable);
    ASSERT_NE(gone, nullptr);
    // The table goes behind the window's back. Any statement sent for the row would now fail, so
    // the absence of an exception proves that nothing was sent.
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE ren.gone")));
    EXPECT_NO_THROW(w->lstObjectEdited(gone, QStringLiteral("gone")));
    // With UseLowerName off typed capitals become lower case, and so does the same name.
    EXPECT_NO_THROW(w->lstObjectEdited(gone, QStringLiteral("GONE")));

    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE ren.casey (id int)")));
    w->ShowObject(false);
    QTreeWidgetItem *casey = item(w, "casey", otTable);
    // The typed name is folded before it is sent: MyTable becomes mytable, and the caption follows
    // the folded name.
    w->lstObjectEdited(casey, QStringLiteral("MyTable"));
    EXPECT_EQ(casey->text(0), QStringLiteral("mytable"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT to_regclass('ren.mytable') IS NOT NULL")), QStringLiteral("t"));
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE ren.mytable")));
}

TEST_F(ListInteraction, CaptionEditedByKeysRenamesAndAFailureShowsTheServersError)
{
    testsupport::ScopedValue<bool> keepCase(Option.UseLowerName, true);
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem *s1 = item(w, "s1", otSequence);
    ASSERT_TRUE(pickObject(w, s1));
    testsupport::keyTo(w, Qt::Key_F2);
    QLineEdit *editor = captionEditor(w);
    ASSERT_NE(editor, nullptr);
    // Selecting the old caption makes the typed text replace it instead of adding to it.
    editor->selectAll();
    testsupport::typeTextTo(w, QStringLiteral("Seq Two"));
    testsupport::keyTo(w, Qt::Key_Return);
    QCoreApplication::processEvents();   // the editor commits its text from the event loop
    EXPECT_EQ(s1->text(0), QStringLiteral("Seq Two"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT to_regclass('ren.\"Seq Two\"') IS NOT NULL")), QStringLiteral("t"));

    // The closed editor has to be gone before the second edit, or captionEditor could return the
    // old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(captionEditor(w), nullptr);

    // Renamed to a name in use through the keys: the error box, the caption stays.
    select(w, {s1});
    w->Action("actRename")->trigger();
    editor = captionEditor(w);
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("t1"));
    // The Return key is meant for the editor, so the test first makes sure that the editor has the
    // focus.
    ASSERT_EQ(QApplication::focusWidget(), editor);
    testsupport::keyTo(w, Qt::Key_Return);
    QCoreApplication::processEvents();   // the editor commits its text from the event loop
    EXPECT_EQ(s1->text(0), QStringLiteral("Seq Two"));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("already exists"))) << sink.last().Text.toStdString();
    // The direct call gives the shared sequence its plain name back without another round through
    // the editor.
    w->lstObjectEdited(s1, QStringLiteral("s1"));
}

// A table dropped and made anew by another session while its caption is edited is not the
// table the user renames: nothing is renamed, neither it nor its twin "rw", and it is named.
TEST_F(ListInteraction, ACaptionEditedOverAnObjectMadeAnewRenamesNothing)
{
    testsupport::ScopedValue<bool> keepCase(Option.UseLowerName, true);
    // Inside a quoted name a doubled quote stands for one quote, so the second table's name is rw
    // with the quote characters as part of it. It would be hit by a rename that quoted the name
    // once too often.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE ren.rw (x int); CREATE TABLE ren.\"\"\"rw\"\"\" (x int)")));
    TfrmObject *w = logonTo(QStringLiteral("ren"));
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem *rw = item(w, "rw", otTable);
    ASSERT_TRUE(pickObject(w, rw));
    testsupport::keyTo(w, Qt::Key_F2);
    QLineEdit *editor = captionEditor(w);
    ASSERT_NE(editor, nullptr);
    // The swap happens while the editor is open. The new table has the same name but another oid,
    // so only a check of the object's identity can tell that it is not the one picked.
    ASSERT_TRUE(db->exec(QStringLiteral("DROP TABLE ren.rw; CREATE TABLE ren.rw (y int)")));
    editor->selectAll();
    testsupport::typeTextTo(w, QStringLiteral("renamed"));
    testsupport::keyTo(w, Qt::Key_Return);
    QCoreApplication::processEvents();   // the editor commits its text from the event loop
    // Both names must still be there. A rename of either table would drop it from the result,
    // because "renamed" does not match the pattern. The quote character sorts before r, so the
    // twin comes first.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class"
                                        " WHERE relnamespace = 'ren'::regnamespace AND relname LIKE '%rw%'")),
              QStringLiteral("\"rw\",rw"));
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.last().Text, QStringLiteral("\"ren\".\"rw\" は選択した後に削除されたか作り直されていたため、"
                                               "名前を変更しませんでした。"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Text search ---------------------------------------------------------------------------------

class TextSearch : public ListInteraction {
protected:
    // The word is written differently in three of the texts and is missing from gc. A search for
    // "needle" in any case therefore finds ga, gb and gv, while an exact search for "Needle" finds
    // ga alone.
    QHash<QString, QString> ddl{{"ga", "CREATE TABLE ga (Needle int)"},
                                {"gb", "CREATE TABLE gb (needle int)"},
                                {"gc", "CREATE TABLE gc (hay int)"},
                                {"gv", "CREATE VIEW gv AS SELECT NEEDLE"}};
    QStringList scripted;
    // Keeps the value of ScriptOption.Insert at the moment each object is scripted, since the
    // search changes it only while it runs.
    QList<bool> insertWhileScripted;
    // Called after each object's text is written, so a test can step in while a search is under
    // way.
    std::function<void()> onScript;

    void SetUp() override
    {
        ListInteraction::SetUp();
        // The editor argument stays empty and only the script writer is set, so the search reads
        // the texts above and not the server's DDL.
        for (int code : {otTable, otView})
            RegisterObjectEditor(code, {}, [this](TfrmObject *, const TObjectEditorArgs &a, QIODevice &s) {
                scripted << a.ObjectName;
                insertWhileScripted << ScriptOption.Insert;
                const QString text = ddl.value(a.ObjectName);
                // The text is written as raw UTF-16, two bytes for each code unit and without a
                // byte order mark: the 25 characters for gc give 50 bytes.
                s.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
                if (onScript)
                    onScript();
            });
    }
    void TearDown() override
    {
        // The writers hold this fixture's pointer, so they are taken out before the fixture goes
        // away.
        for (int code : {otTable, otView})
            RegisterObjectEditor(code, {}, {});
        ListInteraction::TearDown();
    }
    // Answers the dialog with the word, the scope and the case box.
    static void answer(const QString &word, int scope, bool charCase)
    {
        // Must be called before the search is started, because the dialog is modal and the
        // triggering call does not return until it closes. The timer looks every 10 ms for the
        // dialog and stops itself before the click, so it answers only once. The lambda copies the
        // arguments, as this function has returned long before it runs.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [=] {
            if (auto *d = qobject_cast<TfrmGrep *>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                d->txtGrepWord->setText(word);
                d->SetItemIndex(scope);
                d->chkCharCase->setChecked(charCase);
                d->btnOK->click();
            }
        });
        poll->start();
    }
    TfrmObject *grepWindow()
    {
        TfrmObject *w = logonTo(QStringLiteral("grp"));
        if (w)
            activeFrame();
        return w;
    }
};

TEST_F(TextSearch, ScopesAndCase)
{
    // Set to true so that the test can see the search switch it off for its own run and put it
    // back afterwards.
    testsupport::ScopedValue<bool> insert(ScriptOption.Insert, true);
    TfrmObject *w = grepWindow();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *Name;
        QStringList Selected;
        int Scope;
        const char *Word;
        bool CharCase;
        QStringList Found;
    } rows[] = {
        {"every listed object, any case", {}, gsListed, "needle", false, {"ga", "gb", "gv"}},
        {"exact case", {}, gsListed, "Needle", true, {"ga"}},
        {"the selection only", {"gb", "gc"}, gsSelected, "NEEDLE", false, {"gb"}},
        {"the node read again", {}, gsNodeAgain, "hay", false, {"gc"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        // A search leaves only its matches in the list, so each row first reads the full list
        // again. The items to select are looked up after that, since the earlier pointers may no
        // longer be valid.
        w->ShowObject(false);
        QList<QTreeWidgetItem *> chosen;
        for (const QString &n : r.Selected)
            chosen << item(w, n);
        select(w, chosen);
        const qsizetype before = sink.requests().size();
        answer(QString::fromUtf8(r.Word), r.Scope, r.CharCase);
        w->Action("actGrep")->trigger();
        EXPECT_EQ(names(w), r.Found);
        ASSERT_EQ(sink.requests().size(), before + 1);
        EXPECT_EQ(sink.last().Text, QStringLiteral("検索を完了しました。"));
        EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONINFORMATION);
    }
    // Tables were written without their rows, and the option is back.
    EXPECT_FALSE(insertWhileScripted.contains(true));
    EXPECT_TRUE(ScriptOption.Insert);
}

TEST_F(TextSearch, TheNodeReadAgainIgnoresTheFindBox)
{
    TfrmObject *w = grepWindow();
    ASSERT_NE(w, nullptr);
    // The filter leaves gc alone in the list, and its text lacks the word. A search that kept the
    // filter would find nothing, so the three matches prove that the node was read without it.
    w->cmbFind->setEditText(QStringLiteral("gc"));
    w->ShowObject(false);
    ASSERT_EQ(names(w), QStringList{"gc"});
    answer(QStringLiteral("needle"), gsNodeAgain, false);
    w->pnlObject->btnGrep->click();
    EXPECT_EQ(names(w), (QStringList{"ga", "gb", "gv"}));
    w->cmbFind->setEditText(QString());
}

TEST_F(TextSearch, EverythingWithoutTheRootsListFindsNothingAndSaysNothing)
{
    // With this option off the root node has no list. The widest scope moves to the root and has
    // no objects to script there, so the result is empty and no completion message appears.
    testsupport::ScopedValue<bool> level0(Option.ShowLevel0, false);
    TfrmObject *w = grepWindow();
    ASSERT_NE(w, nullptr);
    answer(QStringLiteral("needle"), gsEverything, false);
    w->Action("actGrep")->trigger();
    EXPECT_EQ(w->lstTree->currentItem(), w->lstTree->topLevelItem(0));
    EXPECT_TRUE(names(w).isEmpty());
    EXPECT_TRUE(scripted.isEmpty());
    EXPECT_TRUE(sink.requests().isEmpty());
    // The tree's delayed change does not come back to rebuild the list afterwards.
    QTest::qWait(150);
    EXPECT_TRUE(names(w).isEmpty());
}

TEST_F(TextSearch, EscKeepsTheMatchesSoFarWithoutTheCompletionMessage)
{
    TfrmObject *w = grepWindow();
    ASSERT_NE(w, nullptr);
    // The hook acts during the first object only. gb and gv would match as well, so a result of ga
    // alone shows that the search stopped there and kept what it had found.
    onScript = [&] {
        if (scripted.size() == 1) {
            // The dialog has gone: the frame is the active window again.
            frame->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
            testsupport::keyToSoon(w, Qt::Key_Escape);
            // The sleep handles no events, it only lets time pass with the key on its way. The key
            // can take effect once the search itself lets events through.
            QThread::msleep(150);
        }
    };
    answer(QStringLiteral("needle"), gsListed, false);
    w->Action("actGrep")->trigger();
    EXPECT_EQ(scripted, QStringList{"ga"});
    EXPECT_EQ(names(w), QStringList{"ga"});
    EXPECT_TRUE(sink.requests().isEmpty());
}

// ---- Index rebuild ---------------------------------------------------------------------------

TEST_F(ListInteraction, RebuildRunsTheSelectedIndexesOnly)
{
    TfrmObject *w = logonTo(QStringLiteral("rix"));
    ASSERT_NE(w, nullptr);
    const QString ri1 = relfilenode("rix.ri1"), ri2 = relfilenode("rix.ri2"), ri3 = relfilenode("rix.ri3");
    // The table rt is selected along with its indexes and must be passed over, and ri3 is left out
    // so that its file number can show that it was not touched.
    select(w, {item(w, "ri1"), item(w, "ri2"), item(w, "rt")});

    // No: nothing happens.
    sink.answerWith(IDNO);
    w->Action("actIndexFragment")->trigger();
    EXPECT_EQ(relfilenode("rix.ri1"), ri1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("インデックス再構築を行いますか？"));
    EXPECT_EQ(sink.last().Kind, TMessageKind::CheckMessage);
    EXPECT_EQ(sink.last().CheckCaptions, QStringList{"エラーを無視する"});
    EXPECT_EQ(sink.last().buttons(), (QList<int>{IDYES, IDNO}));

    sink.answerWith(IDYES);
    w->Action("actIndexFragment")->trigger();
    EXPECT_NE(relfilenode("rix.ri1"), ri1);
    EXPECT_NE(relfilenode("rix.ri2"), ri2);
    EXPECT_EQ(relfilenode("rix.ri3"), ri3);
    EXPECT_EQ(sink.last().Text, QStringLiteral("再構築が完了しました。"));
    // A run without failures clears the selection, whereas failed indexes stay selected.
    EXPECT_TRUE(w->SelectedItems().isEmpty());

    // One item: no check box.
    select(w, {item(w, "ri3")});
    // With a single index there is nothing to go on to after an error, so the question leaves out
    // the box for ignoring errors.
    sink.answerWith(IDNO);
    w->Action("actIndexFragment")->trigger();
    EXPECT_TRUE(sink.last().CheckCaptions.isEmpty());
}

TEST_F(ListInteraction, RebuildFailuresAreToldUnlessIgnored)
{
    TfrmObject *w = logonTo(QStringLiteral("rix"));
    ASSERT_NE(w, nullptr);
    // An index the server can no longer build: its expression now fails on the table's row.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE FUNCTION rix.boom(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1';"
                                        " CREATE INDEX ri1_boom ON rix.rt (rix.boom(a)); INSERT INTO rix.rt VALUES (1, 1);"
                                        " CREATE OR REPLACE FUNCTION rix.boom(int) RETURNS int LANGUAGE sql IMMUTABLE"
                                        " AS 'SELECT 1 / 0'")));
    w->ShowObject(false);
    const QString ri1 = relfilenode("rix.ri1");
    QTreeWidgetItem *gone = item(w, "ri1_boom");
    ASSERT_NE(gone, nullptr);

    // The failing index between two others: with errors ignored the run goes on past it,
    // without it ends there; either way one message says what was done, what failed and
    // why, and what was never tried, and the failing index stays selected.
    const QString error = QStringLiteral("\"rix\".\"ri1_boom\": ERROR: division by zero");
    // Three indexes are selected and the middle one fails. Without the box the counts are one
    // rebuilt, one failed and one not tried, and with it two rebuilt and one failed.
    const struct {
        const char *Name;
        bool Ignore;
        bool LastRebuilt;
        QString Shown;
    } rows[] = {
        {"told", false, false,
         "1 個のインデックスを再構築しました。1 個のインデックスは再構築できませんでした。"
         "1 個のインデックスは再構築していません。\r\n\r\n" + error},
        {"ignored", true, true,
         "2 個のインデックスを再構築しました。1 個のインデックスは再構築できませんでした。\r\n\r\n" + error},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        select(w, {item(w, "ri1"), gone, item(w, "ri2")});
        // Read anew in each round, because the round before has already changed the file of ri1.
        const QString before = relfilenode("rix.ri1"), last = relfilenode("rix.ri2");
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES, {}, {r.Ignore});
        w->Action("actIndexFragment")->trigger();
        // The index before the failing one stays rebuilt.
        EXPECT_NE(relfilenode("rix.ri1"), before);
        EXPECT_EQ(relfilenode("rix.ri2") != last, r.LastRebuilt);
        // Two messages come in each round: the question and one closing report, even when errors
        // are ignored.
        ASSERT_EQ(sink.requests().size(), asked + 2);
        // Only the beginning is compared, since the server's error may bring further lines after
        // it.
        EXPECT_TRUE(sink.last().Text.startsWith(r.Shown)) << sink.last().Text.toStdString();
        EXPECT_TRUE(gone->isSelected());
        EXPECT_FALSE(item(w, "ri1")->isSelected());
    }
    EXPECT_NE(relfilenode("rix.ri1"), ri1);
}

TEST_F(ListInteraction, RebuildWithThePreviewRunsTheShownScriptInTheExecutionWindow)
{
    testsupport::ScopedValue<bool> showDDL(Option.ShowDDL, true);
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    TfrmObject *w = logonTo(QStringLiteral("rix"));
    ASSERT_NE(w, nullptr);
    QList<QStringList> previewed, run;
    bool start = false;
    // Stands in for the preview window: the returned value is the user's choice to run the script
    // or not, and the loop below tries both.
    RegisterDDLPreview([&](QStringList &script, const QString &schema, const QString &name) {
        previewed << script;
        EXPECT_TRUE(schema.isEmpty());
        EXPECT_EQ(name, QStringLiteral("インデックスの再構築"));
        return start;
    });
    RegisterScriptWindow([&](TfrmObject *, const QStringList &script) { run << script; }, {});
    // Both callbacks refer to locals of this test, so they are taken out before those locals are
    // destroyed.
    const auto unregister = qScopeGuard([] {
        RegisterDDLPreview({});
        RegisterScriptWindow({}, {});
    });
    // Each statement is followed by a line with only a semicolon, the form in which scripts are
    // cut into statements. The selected table rt adds nothing to it.
    const QStringList expected = {"REINDEX INDEX rix.ri1", ";", "REINDEX INDEX rix.ri3", ";"};
    for (bool started : {false, true}) {
        SCOPED_TRACE(started);
        start = started;
        select(w, {item(w, "ri1"), item(w, "ri3"), item(w, "rt")});
        const qsizetype asked = sink.requests().size();
        sink.answerWith(IDYES);
        w->Action("actIndexFragment")->trigger();
        // Two indexes are selected, yet the question has no box for ignoring errors when the
        // script goes through the preview. The index asked picks out the question, because a
        // closing message may follow it.
        EXPECT_TRUE(sink.requests()[asked].CheckCaptions.isEmpty());
        EXPECT_EQ(previewed.last(), expected);
        // The declined round comes first, so the script window has been called zero times after it
        // and once after the second round.
        EXPECT_EQ(run.size(), started ? 1 : 0);
        EXPECT_EQ(sink.requests().size(), asked + (started ? 2 : 1));
        if (started) {
            EXPECT_EQ(sink.last().Text, QStringLiteral("再構築が完了しました。"));
        }
    }
    EXPECT_EQ(run.value(0), expected);
}

} // namespace
