// Printing the selected objects' definitions: one page run per object under its
// schema-qualified title, the primary key's index left to its table, read back from PDF.
#include "output/printobjects.h"
#include "output/fprint.h"
#include "output/ktprinter.h"
#include "output/output.h"
#include "output/printsource.h"

#include "relations/ddlexecfixture.h"
#include "relations/relations.h"
#include "pdfread.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PrintObjects : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(u"CREATE SCHEMA prn; CREATE TABLE prn.t (id int PRIMARY KEY, note text);"
                 "CREATE INDEX t_note ON prn.t (note);"_s);
    }
    static void TearDownTestSuite()
    {
        db->exec(u"DROP SCHEMA prn CASCADE"_s);
        DDLExecTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterOutputWindows();
        RegisterRelationEditors();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(u"objects.pdf"_s);
        pdfread::printToPdf(file);
    }
    void TearDown() override
    {
        GlobalPrinter().OutputFileName.clear();
        DDLExecTest::TearDown();
    }
    void selectAll(const QStringList &Path)
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(showObjects(conn, Path));
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
            conn->lstObject->topLevelItem(i)->setSelected(true);
    }
    QTemporaryDir dir;
    QString file;
};

TEST_F(PrintObjects, EachObjectOnPagesOfItsOwnAndTheKeysIndexWithItsTable)
{
    // The table's own run, then the indexes: the primary key's index is left out.
    selectAll({u"prn"_s, u"TABLE"_s});
    PrintSelectedObjects(*conn);
    selectAll({u"prn"_s, u"INDEX"_s});
    ASSERT_EQ(conn->lstObject->topLevelItemCount(), 2);
    // A new recording replaces the first: print the indexes alone.
    PrintSelectedObjects(*conn);
    EXPECT_TRUE(conn->lstObject->selectedItems().isEmpty());
    TfrmPrint(u"選択したオブジェクト"_s).PrintPages();
    ASSERT_EQ(pdfread::pages(file), 1);
    const QString index = pdfread::text(file, 1);
    EXPECT_TRUE(index.contains(u"prn.t_note"_s)) << index.toStdString();
    EXPECT_TRUE(index.contains(u"CREATE INDEX"_s)) << index.toStdString();
    EXPECT_FALSE(index.contains(u"t_pkey"_s));

    selectAll({u"prn"_s, u"TABLE"_s});
    PrintSelectedObjects(*conn);
    // Nothing selected any more: the recording is kept as it was.
    PrintSelectedObjects(*conn);
    TfrmPrint(u"選択したオブジェクト"_s).PrintPages();
    ASSERT_GE(pdfread::pages(file), 1);
    const QStringList lines = pdfread::lines(file, 1);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().trimmed(), u"prn.t"_s);
    EXPECT_EQ(lines.last().trimmed(), u"1"_s);
    EXPECT_TRUE(pdfread::text(file, 1).contains(u"CREATE TABLE"_s));
}

// A table dropped after the list was read is not printed, stays selected and is named;
// the others print.
TEST_F(PrintObjects, AnObjectDroppedMeanwhileIsNamedAndLeftOut)
{
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA prg; CREATE TABLE prg.gone (x int); CREATE TABLE prg.kept (x int)"_s));
    conn->ShowTree();
    selectAll({u"prg"_s, u"TABLE"_s});
    ASSERT_TRUE(db->exec(u"DROP TABLE prg.gone"_s));
    PrintSelectedObjects(*conn);
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_TRUE(sink.last().Text.startsWith(u"次のオブジェクトは選択した後に削除されたか作り直されていたため、"
                                            u"印刷しませんでした。"_s))
        << sink.last().Text.toStdString();
    EXPECT_TRUE(sink.last().Text.contains(u"gone"_s));
    EXPECT_FALSE(sink.last().Text.contains(u"kept"_s));
    const QList<QTreeWidgetItem *> left = conn->lstObject->selectedItems();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first()->text(0), u"gone"_s);
    TfrmPrint(u"選択したオブジェクト"_s).PrintPages();
    const QString printed = pdfread::text(file, 1);
    EXPECT_TRUE(printed.contains(u"prg.kept"_s)) << printed.toStdString();
    EXPECT_FALSE(printed.contains(u"prg.gone"_s));
}

TEST_F(PrintObjects, ThePrintCommandOfTheConnectionWindowRunsTheDialog)
{
    ASSERT_TRUE(TfrmObject::ObjectPrinter());
}

} // namespace
