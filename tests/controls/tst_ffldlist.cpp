// The field list dialog: the catalog statement, which side each column starts on, moving
// names between the lists, what Select and Close give back, its caption, and the
// geometry kept even when the statement fails; against the test server.
#include "controls/ffldlist.h"
#include "support/activeframe.h"

#include "core/ktreg.h"
#include "platform/db/dbtestutil.h"
#include "support/fakedbform.h"
#include "support/messagesink.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Checks the field list dialog at three levels: the catalog statement as text, a dialog filled by
// hand, and ShowWindow run modally on tables of the test server. In the modal tests show() queues
// a callback that works the dialog and has to close it, after which the caller's field list is
// compared. The helpers read and select entries by their text, so the tests need few row numbers.
// Each test has its own temporary settings directory, so a size kept by one does not reach
// another.
QStringList names(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Sets the state of every row, so names not wanted are deselected and an empty list clears the
// selection. A wanted name the list does not have is passed over silently.
void selectNames(QListWidget *list, const QStringList &wanted)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(wanted.contains(list->item(i)->text()));
}

TEST(FieldListStatement, MaterializedViewsFromVersion90300)
{
    // The text is split inside the IN list, where the extra relation kind goes.
    const QString head = u"SELECT A.attname FROM   pg_class            C LEFT JOIN pg_namespace     N"
                         u"  ON  C.relnamespace    =   N.oid LEFT JOIN pg_attribute     A"
                         u"  ON  C.oid             =   A.attrelid WHERE  A.attisdropped  =   'false'"
                         u" AND    C.relkind       IN  ( 'r' ,'p' ,'v' ,'t' ,'f'"_s;
    const QString tail = u" ) AND    N.nspname       =   :SCHEMA AND    C.relname       =   :TBLNAME"
                         u" AND    A.attnum        >   0 ORDER BY     A.attnum"_s;
    // The two versions lie on either side of the limit: 90299 leaves out kind 'm', the
    // materialized views, and 90300 has it.
    EXPECT_EQ(FieldListStatement(90299), head + tail);
    EXPECT_EQ(FieldListStatement(90300), head + u" ,'m'"_s + tail);
}

class FieldList : public dbtest::DbTest {
protected:
    static void SetUpTestSuite()
    {
        createDatabase(u"ffldlist"_s);
        // PostgreSQL keeps a dropped column's row in pg_attribute, so gone would be listed if the
        // statement did not filter it. "Name" has a capital and needs quotes in SQL, which tests
        // the matching of quoted names.
        s_fresh->exec(uR"(
            CREATE TABLE t (id int, "Name" text, gone int, note text);
            ALTER TABLE t DROP COLUMN gone;
            CREATE MATERIALIZED VIEW mv AS SELECT id, note FROM t;
            CREATE TABLE parted (k int, v text) PARTITION BY RANGE (k);
        )"_s);
    }
    void SetUp() override
    {
        DbTest::SetUp();
        // Set before a dialog is opened, so that its geometry is read and written under the
        // temporary directory.
        qputenv("TESSALY_CONFIG_HOME", settings.path().toLocal8Bit());
        owner = std::make_unique<testsupport::FakeDBForm>(nullptr, u"tessaly"_s, s_fresh->name(), u"dbhost"_s, u"5433"_s);
        owner->connection = &db;
        // Above 90300, so the statement includes materialized views, which the mv case needs.
        owner->DBVer = 150000;
    }
    // Runs ShowWindow and works the dialog once it is shown.
    void show(const QString &table, QStringList &fields, const std::function<void(TfrmFieldList *)> &act)
    {
        bool reached = false;
        // Queued before ShowWindow, which blocks until the dialog closes; the timer fires inside
        // the dialog's own event loop. The captures by reference hold because this function is
        // still waiting there.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TfrmFieldList *>(QApplication::activeModalWidget());
            // Returns from the lambda only: reached stays false and the check after ShowWindow
            // fails too.
            ASSERT_NE(d, nullptr);
            reached = true;
            act(d);
        });
        TfrmFieldList::ShowWindow(owner.get(), u"public"_s, table, fields);
        EXPECT_TRUE(reached);
    }

    QTemporaryDir settings;
    std::unique_ptr<testsupport::FakeDBForm> owner;
    testsupport::MessageRecorder boxes;
};

TEST_F(FieldList, EachColumnStartsOnItsSide)
{
    const struct {
        const char *what;
        QString table;
        QStringList fields;
        QStringList chosen, available;
    } cases[] = {
        {"nothing wanted", u"t"_s, {}, {}, {u"id"_s, u"Name"_s, u"note"_s}},
        {"every column wanted starts all available", u"t"_s, {u"note"_s, u"id"_s, u"\"Name\""_s}, {}, {u"id"_s, u"Name"_s, u"note"_s}},
        {"a quoted name is found", u"t"_s, {u"\"Name\""_s}, {u"Name"_s}, {u"id"_s, u"note"_s}},
        {"chosen in column order", u"t"_s, {u"note"_s, u"id"_s}, {u"id"_s, u"note"_s}, {u"Name"_s}},
        {"a materialized view", u"mv"_s, {u"note"_s}, {u"note"_s}, {u"id"_s}},
        {"a partitioned table", u"parted"_s, {u"v"_s}, {u"v"_s}, {u"k"_s}},
    };
    for (const auto &c : cases) {
        // ShowWindow may change the list it is given, so each case works on a copy.
        QStringList fields = c.fields;
        show(c.table, fields, [&](TfrmFieldList *d) {
            // Names that cover the whole table start with none chosen: note, id and "Name" give an
            // empty list here, while note and id alone give id, note in column order.
            EXPECT_EQ(names(d->lstSelect), c.chosen) << c.what;
            EXPECT_EQ(names(d->lstAll), c.available) << c.what;
            d->btnExit->click();
        });
        // Closing without Select leaves the caller's list as it came, with its order and quotes.
        EXPECT_EQ(fields, c.fields) << c.what;
    }
}

TEST_F(FieldList, NamesMoveBetweenTheLists)
{
    TfrmFieldList d;
    // Filled directly, without a statement: b starts chosen and a, c, d available.
    d.Fill({u"a"_s, u"b"_s, u"c"_s, u"d"_s}, {u"b"_s});
    ASSERT_TRUE(testsupport::activateWindow(&d));
    const auto check = [&](const char *what, const QStringList &chosen, const QStringList &available) {
        EXPECT_EQ(names(d.lstSelect), chosen) << what;
        EXPECT_EQ(names(d.lstAll), available) << what;
    };
    selectNames(d.lstAll, {u"d"_s, u"a"_s});
    d.btnIns->click();
    // Moved names go behind those already there in row order: a and d follow b, although d was
    // named first.
    check("added in list order at the end", {u"b"_s, u"a"_s, u"d"_s}, {u"c"_s});
    selectNames(d.lstSelect, {u"b"_s});
    d.lstSelect->setFocus();
    testsupport::keyTo(d.lstSelect, Qt::Key_Delete);
    // A removed name does not return to its column position: b lands behind c.
    check("Delete moves to the end of the available list", {u"a"_s, u"d"_s}, {u"c"_s, u"b"_s});
    selectNames(d.lstAll, {u"c"_s});
    d.lstAll->setFocus();
    testsupport::keyTo(d.lstAll, Qt::Key_Return);
    check("Enter adds", {u"a"_s, u"d"_s, u"c"_s}, {u"b"_s});
    selectNames(d.lstSelect, {});
    const QPoint first = d.lstSelect->visualItemRect(d.lstSelect->item(0)).center();
    // The plain click must not move a; if it did, the double click would meet d instead.
    testsupport::click(d.lstSelect->viewport(), first);
    testsupport::doubleClick(d.lstSelect->viewport(), first);
    check("a double click removes", {u"d"_s, u"c"_s}, {u"b"_s, u"a"_s});
    d.btnInsAll->click();
    check("all added", {u"d"_s, u"c"_s, u"b"_s, u"a"_s}, {});
    d.btnDelAll->click();
    check("all removed", {}, {u"d"_s, u"c"_s, u"b"_s, u"a"_s});
}

TEST_F(FieldList, SelectGivesTheChosenNamesUnquotedAndInTheirOrder)
{
    const struct {
        const char *what;
        bool select;
        bool emptyChoice;
        QStringList after;
    } cases[] = {
        {"select", true, false, {u"note"_s, u"Name"_s}},
        {"close", false, false, {u"\"Name\""_s}},
        {"select with nothing chosen", true, true, {u"\"Name\""_s}},
    };
    for (const auto &c : cases) {
        QStringList fields{u"\"Name\""_s};
        show(u"t"_s, fields, [&](TfrmFieldList *d) {
            // Select with nothing chosen acts like Close: the caller's list keeps "Name", quotes
            // included.
            if (c.emptyChoice) {
                d->btnDelAll->click();
            } else {
                // The dialog starts with Name chosen. Adding note gives Name, note; taking Name
                // out leaves note; adding it again gives note, Name, so the result shows the
                // user's order and not the table's.
                selectNames(d->lstAll, {u"note"_s});
                d->btnIns->click();
                selectNames(d->lstSelect, {u"Name"_s});
                d->btnDel->click();
                selectNames(d->lstAll, {u"Name"_s});
                d->btnIns->click();
            }
            (c.select ? d->btnSelect : d->btnExit)->click();
        });
        EXPECT_EQ(fields, c.after) << c.what;
    }
}

TEST_F(FieldList, CaptionNamesTheTableAndTheConnection)
{
    QStringList fields;
    show(u"t"_s, fields, [&](TfrmFieldList *d) {
        EXPECT_EQ(d->windowTitle(), u"項目一覧 - public.t @ %1/dbhost:5433"_s.arg(s_fresh->name()));
        d->btnExit->click();
    });
}

TEST_F(FieldList, GeometryIsKeptAlsoWhenTheStatementFails)
{
    QStringList fields;
    show(u"t"_s, fields, [](TfrmFieldList *d) {
        d->resize(480, 333);
        d->btnExit->click();
    });
    // A new dialog, so the size it opens with can only come from the stored settings.
    show(u"t"_s, fields, [](TfrmFieldList *d) {
        EXPECT_EQ(d->size(), QSize(480, 333));
        d->btnExit->click();
    });
    // Never opened, so the statement throws and ShowWindow passes the exception on.
    TDBConnection closed;
    owner->connection = &closed;
    EXPECT_ANY_THROW(TfrmFieldList::ShowWindow(owner.get(), u"public"_s, u"t"_s, fields));
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKey(RegRoot + u"\\GUI\\FIELDLIST"_s, false));
    EXPECT_EQ(reg.GetInteger(u"WindowState"_s, -1), 0);
    // The fallback of 0 differs from the expected width, so a value that was not stored fails the
    // check.
    EXPECT_EQ(reg.GetInteger(u"Width"_s, 0), 480);
    EXPECT_EQ(reg.GetInteger(u"Height"_s, 0), 333);
}

} // namespace
