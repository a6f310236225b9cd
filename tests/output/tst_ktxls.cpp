// Report items and definition files: the item look-up, the items each type and area
// offers, and definition files written and read back, refused when damaged or newer.
#include "output/ktxls.h"

#include "core/ktfiles.h"
#include "core/settingsfixture.h"

#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct FindCase {
    const char *Text;
    // 0 looks the text up among the labels, 1 among the keys.
    int Column;
    // The entry's index. 0 is also what a text without a match gives: "table" in lower case finds
    // nothing, nor does the key "TABLE" when sought among the labels.
    int Expected;
};

TEST(ReportItems, FindByLabelOrKey)
{
    const FindCase cases[] = {
        {"TABLE", 1, riTable},          {"テーブル定義", 0, riTable}, {"table", 1, 0},
        {"TABLE", 0, 0},                {"", 1, 8},                   {"CONSTVALUE", 1, riConstValue},
        {"COLUMNNAME", 1, riColumnName}, {"被参照", 0, riCoverCross}, {"OBJECTTYPE", 1, riObjectType},
    };
    for (const FindCase &c : cases)
        EXPECT_EQ(FindReportItem(QString::fromUtf8(c.Text), c.Column), c.Expected) << c.Text;
}

TEST(ReportItems, TwentyEightFilledEntries)
{
    int filled = 0;
    // The table has entries without a key, so the filled ones are counted and looked up and the
    // gaps skipped.
    for (int i = 0; i < ReportItemCount; ++i)
        if (!ReportItemTable(i).Key.isEmpty()) {
            ++filled;
            // Looking up an entry's own key and label has to lead back to it. Two entries sharing
            // either would fail here, as one look-up gives one index.
            EXPECT_EQ(FindReportItem(ReportItemTable(i).Key, 1), i);
            EXPECT_EQ(FindReportItem(ReportItemTable(i).Label, 0), i);
        }
    EXPECT_EQ(filled, 28);
}

TEST(ReportItems, AreasPerType)
{
    EXPECT_EQ(ReportDefinitionTypes(), (QList<int>{riObject, riTable, riView}));
    // Lists are compared with their order, so moving an item within an area fails too.
    EXPECT_EQ(ReportAreaItems(riObject, raHeader), (QList<int>{riObjectType, riSchema}));
    EXPECT_EQ(ReportAreaItems(riObject, raBody2), QList<int>());
    EXPECT_EQ(ReportAreaItems(riTable, raBody2), (QList<int>{riSeq, riConstName, riConstValue}));
    EXPECT_EQ(ReportAreaItems(riView, raHeader),
              (QList<int>{riSchema, riComment, riCross, riCoverCross, riViewName, riDDL}));
    // Views and tables offer the same items in the first body, but a view has none for the second.
    EXPECT_EQ(ReportAreaItems(riView, raBody1), ReportAreaItems(riTable, raBody1));
    EXPECT_EQ(ReportAreaItems(riView, raBody2), QList<int>());
}

class ReportFiles : public SettingsTest {
protected:
    // Writes the bytes as they are, so that texts SaveReportDefinition would not produce can reach
    // the loader.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString file = tmp.filePath(name);
        SaveBinaryFile(file, text);
        return file;
    }
};

TEST_F(ReportFiles, WrittenAndReadBack)
{
    TReportDefinition def;
    def.XlsFile = QStringLiteral("テーブル.xlsx");
    def.BodyTop = 5;
    def.BodyCount = 3;
    def.OutputType = 1;
    def.Type = riTable;
    def.Header = {{riTableName, 1, 2}, {riComment, 2, 2}};
    def.Body1 = {{riSeq, 1, 1}, {riColumnName, 1, 2}, {riDType, 2, 2}};
    def.Body2 = {{riConstName, 1, 1}};
    // The blanks around the name are dropped, so " 定義A " and "定義A" mean the same file.
    const QString file = ReportDefinitionFile(QStringLiteral(" 定義A "));
    EXPECT_TRUE(file.endsWith(QStringLiteral("/xlsdef/定義A.def")));
    SaveReportDefinition(file, def);

    QDomDocument doc;
    // Reads the XML without the loader. An error made alike in saving and loading would cancel out
    // in the round trip below, but not here.
    ASSERT_TRUE(doc.setContent(LoadBinaryFile(file)));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("KTDOC"));
    EXPECT_EQ(root.attribute(QStringLiteral("KTDOC-VERSION")), QStringLiteral("2"));
    const QDomElement x = root.firstChildElement();
    EXPECT_EQ(x.tagName(), QStringLiteral("XLSDEF"));
    // Types and items are stored by their keys and not by their indexes.
    EXPECT_EQ(x.attribute(QStringLiteral("TYPE")), QStringLiteral("TABLE"));
    QStringList children;
    // Joins each child as tag, name, row and column: {riComment, 2, 2} in the header becomes
    // HEADER:COMMENT:2:2. The list also fixes the order of header, first body, second body.
    for (QDomElement e = x.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children << e.tagName() + u':' + e.attribute(QStringLiteral("NAME")) + u':'
                        + e.attribute(QStringLiteral("ROW")) + u':' + e.attribute(QStringLiteral("COL"));
    EXPECT_EQ(children, (QStringList{"HEADER:TABLENAME:1:2", "HEADER:COMMENT:2:2", "BODY:SEQ:1:1",
                                     "BODY:COLUMNNAME:1:2", "BODY:DTYPE:2:2", "BODY2:CONSTNAME:1:1"}));

    const TReportDefinition back = LoadReportDefinition(file);
    EXPECT_EQ(back.XlsFile, def.XlsFile);
    EXPECT_EQ(back.BodyTop, 5);
    EXPECT_EQ(back.BodyCount, 3);
    EXPECT_EQ(back.OutputType, 1);
    EXPECT_EQ(back.Type, riTable);
    ASSERT_EQ(back.Body1.size(), 3);
    EXPECT_EQ(back.Body1[2].Item, riDType);
    EXPECT_EQ(back.Body1[2].Row, 2);
    EXPECT_EQ(back.Body2.size(), 1);
}

TEST_F(ReportFiles, EmptyHeaderStaysEmpty)
{
    TReportDefinition def;
    def.Body1 = {{riObjectName, 1, 1}};
    const QString file = tmp.filePath(QStringLiteral("x.def"));
    SaveReportDefinition(file, def);
    // An empty area leaves no element behind, so reading it back cannot give a placement nobody
    // made.
    EXPECT_FALSE(LoadBinaryFile(file).contains("HEADER"));
    EXPECT_TRUE(LoadReportDefinition(file).Header.isEmpty());
}

TEST_F(ReportFiles, VersionsAndDamage)
{
    // A version that is missing, not a number or above 2 is refused with the version message, as
    // is another root element. Broken XML and numbers out of range give the format message. The
    // limits are the last row and column of an xlsx sheet, 1048576 and 16384, so 16385 is refused
    // although it fits an int.
    struct Case {
        const char *Text;
        const char *Error;   // empty: read
    } cases[] = {
        {R"(<KTDOC KTDOC-VERSION="1"><XLSDEF TYPE="VIEW" BODYTOP="2"/></KTDOC>)", ""},
        {R"(<KTDOC KTDOC-VERSION="2.5"><XLSDEF/></KTDOC>)", "このバージョンのファイルには対応していません。"},
        {R"(<KTDOC><XLSDEF/></KTDOC>)", "このバージョンのファイルには対応していません。"},
        {R"(<KTDOC KTDOC-VERSION="x"><XLSDEF/></KTDOC>)", "このバージョンのファイルには対応していません。"},
        {R"(<OTHER KTDOC-VERSION="2"/>)", "このバージョンのファイルには対応していません。"},
        {R"(<KTDOC KTDOC-VERSION="2"><XLSDEF)", "指定されたファイルの形式を認識できません。"},
        {"PK\x03\x04 not xml", "指定されたファイルの形式を認識できません。"},
        {R"(<KTDOC KTDOC-VERSION="nan"><XLSDEF/></KTDOC>)", "このバージョンのファイルには対応していません。"},
        // Positions up to the sheet's end are read; beyond it the file is damaged.
        {R"(<KTDOC KTDOC-VERSION="2"><XLSDEF TYPE="VIEW" BODYTOP="2"><BODY NAME="SEQ" ROW="1048576" COL="16384"/></XLSDEF></KTDOC>)", ""},
        {R"(<KTDOC KTDOC-VERSION="2"><XLSDEF TYPE="VIEW" BODYTOP="2"><HEADER NAME="SEQ" ROW="2147483647" COL="1"/></XLSDEF></KTDOC>)", "指定されたファイルの形式を認識できません。"},
        {R"(<KTDOC KTDOC-VERSION="2"><XLSDEF TYPE="VIEW" BODYTOP="2"><BODY NAME="SEQ" ROW="1" COL="16385"/></XLSDEF></KTDOC>)", "指定されたファイルの形式を認識できません。"},
        {R"(<KTDOC KTDOC-VERSION="2"><XLSDEF TYPE="VIEW" BODYTOP="99999999999"/></KTDOC>)", "指定されたファイルの形式を認識できません。"},
        {R"(<KTDOC KTDOC-VERSION="2"><XLSDEF TYPE="VIEW" BODYTOP="2" BODYCOUNT="1048577"/></KTDOC>)", "指定されたファイルの形式を認識できません。"},
        {R"(<KTDOC KTDOC-VERSION="2"><XLSDEF TYPE="VIEW" BODYTOP="2"><BODY NAME="SEQ" ROW="-2147483649" COL="1"/></XLSDEF></KTDOC>)", "指定されたファイルの形式を認識できません。"},
    };
    for (const Case &c : cases) {
        const QString file = write(QStringLiteral("case.def"), QByteArray(c.Text));
        const QString expected = QString::fromUtf8(c.Error);
        try {
            const TReportDefinition def = LoadReportDefinition(file);
            // Reached when the file was read, so a case that expects an error fails here.
            EXPECT_TRUE(expected.isEmpty()) << c.Text;
            EXPECT_EQ(def.Type, riView);
            EXPECT_EQ(def.BodyTop, 2);
            // Both readable cases are views with BODYTOP 2 and have no BODYCOUNT, which reads as
            // 0.
            EXPECT_EQ(def.BodyCount, 0);
        } catch (const EReportDefinition &e) {
            // For a case that should be read the expected text is empty, so an exception fails
            // here with its message shown.
            EXPECT_EQ(e.message(), expected) << c.Text;
        }
    }
}

TEST_F(ReportFiles, UnknownKeysReadAsTheFirstEntry)
{
    const QString file = write(QStringLiteral("k.def"),
                               R"(<KTDOC KTDOC-VERSION="2"><XLSDEF TYPE="NOPE"><HEADER NAME="?" ROW="a" COL="3"/>)"
                               R"(<OTHER/><BODY NAME="SEQ" ROW="1" COL="1"/></XLSDEF><IGNORED/></KTDOC>)");
    const TReportDefinition def = LoadReportDefinition(file);
    EXPECT_EQ(def.Type, 0);
    ASSERT_EQ(def.Header.size(), 1);
    // An item with an unknown name keeps its place in the list as entry 0 and is not dropped.
    EXPECT_EQ(def.Header[0].Item, 0);
    // A row that is not a number reads as 0, whereas a number beyond the sheet makes the whole
    // file damaged.
    EXPECT_EQ(def.Header[0].Row, 0);
    EXPECT_EQ(def.Header[0].Col, 3);
    // The unknown element between the two placements is passed over, and the body after it is
    // still read.
    EXPECT_EQ(def.Body1.size(), 1);
}

} // namespace
