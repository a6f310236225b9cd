// The other product's dump programs without a window: parameter-file lines, connect
// texts, the owner-only parameter file, user entries and the scan of a DDL script.
#include "output/datapump.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Only the owner may read or write the file.
bool ownerOnly(const QString &File)
{
    // The six group and other bits are tested together, so a single one of them fails the check.
    // Of the owner's rights just reading is required.
    const auto p = QFileInfo(File).permissions();
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & QFileDevice::ReadOwner) && !(p & others);
}

// Joining the lines lets one comparison cover their number, order and content.
QString joined(const QStringList &Lines)
{
    return Lines.join(u'\n');
}

// With log false the log names stay filled in, so a missing LOGFILE line can come from the Log
// flag alone.
TDataPumpFiles files(bool log = true)
{
    TDataPumpFiles f;
    f.DirObj = u"DUMP_DIR"_s;
    f.File = u"EXPDPDAT.DMP"_s;
    f.Log = log;
    f.LogDirObj = u"LOG_DIR"_s;
    f.LogFile = u"EXPDP.LOG"_s;
    return f;
}

TEST(ExpdpParameterLines, ModesObjectBoxesAndQuoting)
{
    TDataPumpFiles noBoxes = files(false);
    // Rows is the odd one out: switched off it turns CONTENT into METADATA_ONLY, while the other
    // three each add an EXCLUDE line.
    noBoxes.Grants = noBoxes.Indexes = noBoxes.Rows = noBoxes.Constraints = false;
    TDataPumpFiles noDirObj = files();
    // Without a directory object the dump file stands alone, with no leading colon. The log keeps
    // its own directory.
    noDirObj.DirObj.clear();
    struct Case {
        const char *name;
        TDataPumpFiles files;
        // The mode picks the closing part: 0 gives FULL=Y, 1 SCHEMAS, 2 TABLES and 3 TABLESPACES.
        int mode;
        // For tables, an upper-case entry is quoted as a whole, "SCOTT.EMP". A mixed-case one is
        // split at the dot and each part gets escaped quotes, \"Scott\".\"Emp\". User names lose
        // their surrounding blanks.
        QStringList entries;
        QString expected;
    } cases[] = {
        {"upper-case table whole, mixed case split into escaped parts", files(), 2,
         {u"SCOTT.EMP"_s, u"Scott.Emp"_s},
         u"DUMPFILE=\"DUMP_DIR:EXPDPDAT.DMP\"\nLOGFILE=\"LOG_DIR:EXPDP.LOG\"\nCONTENT=ALL\nTABLES=(\n"
         u"\"SCOTT.EMP\",\n\\\"Scott\\\".\\\"Emp\\\"\n)"_s},
        {"every object box off, no log", noBoxes, 0, {},
         u"DUMPFILE=\"DUMP_DIR:EXPDPDAT.DMP\"\nEXCLUDE=GRANT\nEXCLUDE=INDEX\nCONTENT=METADATA_ONLY\n"
         u"EXCLUDE=CONSTRAINT\nFULL=Y"_s},
        {"users trimmed and quoted", files(), 1, {u" SCOTT "_s, u"HR"_s},
         u"DUMPFILE=\"DUMP_DIR:EXPDPDAT.DMP\"\nLOGFILE=\"LOG_DIR:EXPDP.LOG\"\nCONTENT=ALL\nSCHEMAS=(\n\"SCOTT\",\n\"HR\"\n)"_s},
        {"tablespaces, no directory object", noDirObj, 3, {u"USERS"_s},
         u"DUMPFILE=\"EXPDPDAT.DMP\"\nLOGFILE=\"LOG_DIR:EXPDP.LOG\"\nCONTENT=ALL\nTABLESPACES=(\n\"USERS\"\n)"_s},
        {"mixed-case table without owner", files(false), 2, {u"Emp"_s},
         u"DUMPFILE=\"DUMP_DIR:EXPDPDAT.DMP\"\nCONTENT=ALL\nTABLES=(\n\\\"Emp\\\"\n)"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joined(ExpdpParameterLines(c.files, c.mode, c.entries)), c.expected) << c.name;
}

TEST(ImpdpParameterLines, MappingTablesAndActions)
{
    TImpdpChoice tables;
    // The mapping is written even though source and target are the same user. The table names
    // below carry no owner and appear just quoted under TABLES.
    tables.UserEntries = {ImpdpUserEntry(u"SCOTT"_s, u"SCOTT"_s)};
    tables.Tables = {u"DEPT"_s, u"EMP"_s};
    TImpdpChoice users;
    // In this mode the users appear as one REMAP_SCHEMA line per entry, in entry order, with no
    // SCHEMAS list.
    users.Mode = 1;
    users.UserEntries = {ImpdpUserEntry(u"SCOTT"_s, u"ALICE"_s), ImpdpUserEntry(u"HR"_s, u"HR"_s)};
    users.Ignore = true;
    // IgnoreItem chooses the TABLE_EXISTS_ACTION, 2 for TRUNCATE and 3 for REPLACE. The first case
    // leaves Ignore alone and gets no such line.
    users.IgnoreItem = 2;
    users.Destroy = true;
    // The directory object and the script name combine into SQLFILE="INFO_DIR:ddl.sql".
    users.InfoDirObj = u"INFO_DIR"_s;
    users.IndexFile = u"ddl.sql"_s;
    TImpdpChoice whole;
    // The whole database needs no user entries: FULL=Y takes the place of the mappings.
    whole.Mode = 0;
    whole.Ignore = true;
    whole.IgnoreItem = 3;
    struct Case {
        const char *name;
        TImpdpChoice choice;
        QString expected;
    } cases[] = {
        {"tables picked from the list: one mapping, two quoted names", tables,
         u"DUMPFILE=\"DUMP_DIR:EXPDPDAT.DMP\"\nCONTENT=ALL\nREUSE_DATAFILES=N\nREMAP_SCHEMA=SCOTT:SCOTT\n"
         u"TABLES=(\n\"DEPT\",\n\"EMP\"\n)"_s},
        {"users with DDL script, truncate and reuse", users,
         u"DUMPFILE=\"DUMP_DIR:EXPDPDAT.DMP\"\nCONTENT=ALL\nSQLFILE=\"INFO_DIR:ddl.sql\"\n"
         u"TABLE_EXISTS_ACTION=TRUNCATE\nREUSE_DATAFILES=Y\nREMAP_SCHEMA=SCOTT:ALICE\nREMAP_SCHEMA=HR:HR"_s},
        {"whole database replaces", whole,
         u"DUMPFILE=\"DUMP_DIR:EXPDPDAT.DMP\"\nCONTENT=ALL\nTABLE_EXISTS_ACTION=REPLACE\nREUSE_DATAFILES=N\nFULL=Y"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joined(ImpdpParameterLines(files(false), c.choice)), c.expected) << c.name;
}

TEST(ImpdpUserEntry, SourcePaddedAndBothPartsReadBack)
{
    // The source is padded to 30 characters, here 5 letters and 25 blanks, before the arrow.
    // Reading it back must strip that padding, or the name would reach the parameter lines with
    // blanks. The case of the target is kept.
    const QString entry = ImpdpUserEntry(u"SCOTT"_s, u"alice"_s);
    EXPECT_EQ(entry, u"SCOTT"_s + QString(25, u' ') + u" → alice"_s);
    EXPECT_EQ(ImpdpUserSource(entry), u"SCOTT"_s);
    EXPECT_EQ(ImpdpUserTarget(entry), u"alice"_s);
}

TEST(DataPumpPaths, SeparatorsAndScriptNames)
{
    // A missing separator is added in the style the path already uses, backslash or slash, and an
    // existing one is not doubled.
    const std::pair<QString, QString> paths[] = {{u"C:\\dump\\"_s, u"C:\\dump\\"_s},
                                                 {u"/u01/dump/"_s, u"/u01/dump/"_s},
                                                 {u"C:\\dump"_s, u"C:\\dump\\"_s},
                                                 {u"/u01/dump"_s, u"/u01/dump/"_s}};
    for (const auto &[path, expected] : paths)
        EXPECT_EQ(DirectoryPathWithSeparator(path), expected) << path.toStdString();
    // The name is cut at its first dot, not its last, so a.b.dmp becomes a.SQL.
    const std::pair<QString, QString> scripts[] = {
        {u"EXPDPDAT.DMP"_s, u"EXPDPDAT.SQL"_s}, {u"a.b.dmp"_s, u"a.SQL"_s}, {u"NODOT"_s, u".SQL"_s}};
    for (const auto &[dump, expected] : scripts)
        EXPECT_EQ(ImpdpScriptName(dump), expected) << dump.toStdString();
}

TEST(DataPumpConnectText, LocalDatabaseAndAuthentication)
{
    // <LOCAL> stands for no database name, so it goes together with its @ sign. The third case
    // below shows that lower case counts too.
    EXPECT_EQ(DataPumpConnectText(u"scott/tiger@<LOCAL>"_s), u"scott/tiger"_s);
    struct Case {
        // With osAuthent "yes" the user and password give way to a bare slash. "Normal" adds
        // nothing, while other modes are appended in upper case after AS.
        QString user, password, database, osAuthent, authMode, expected;
    } cases[] = {
        {u"scott"_s, u"tiger"_s, u"orcl"_s, u"No"_s, u"Normal"_s, u"scott/tiger@orcl"_s},
        {u"scott"_s, u"tiger"_s, u"orcl"_s, u"yes"_s, u"sysdba"_s, u"/@orcl AS SYSDBA"_s},
        {u"scott"_s, u"tiger"_s, u"<local>"_s, u""_s, u"SYSOPER"_s, u"scott/tiger AS SYSOPER"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DataPumpListConnectText(c.user, c.password, c.database, c.osAuthent, c.authMode), c.expected);
    // A connect text containing blanks is put in quotes on the USERID line, and one without stays
    // bare.
    EXPECT_EQ(DataPumpUserIdLine(u"scott/tiger@orcl"_s), u"USERID=scott/tiger@orcl"_s);
    EXPECT_EQ(DataPumpUserIdLine(u"/@orcl AS SYSDBA"_s), u"USERID=\"/@orcl AS SYSDBA\""_s);
}

TEST(DataPumpParFile, OwnerOnlyRemovedAfterwardsAndNeverShared)
{
    QTemporaryDir dir;
    // The trailing slash matters, because the file names are appended to this text directly.
    const QString folder = dir.filePath(u"temp/"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file left behind with wide access is replaced, not reused.
    QFile stale(folder + u"EXPDP.PRM"_s);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    // Reading by others is switched on so that the later ownerOnly check would fail if the old
    // file were written over with its permissions kept.
    stale.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QString first, second;
    {
        // The object owns the file on disk: the file exists while the object lives and is gone
        // after the closing brace, which the checks behind each block confirm.
        const TDataPumpParFile a(folder, u"EXPDP.PRM"_s, u"scott/s3cret@orcl"_s, {u"FULL=Y"_s});
        first = a.FileName();
        EXPECT_EQ(first, folder + u"EXPDP.PRM"_s);
        // Declared after the parameter file object, so it is destroyed first and the file is
        // closed before it gets removed.
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // USERID comes first, then the given lines, each ended by CR LF. The old content must be
        // gone.
        EXPECT_EQ(f.readAll(), QByteArray("USERID=scott/s3cret@orcl\r\nFULL=Y\r\n"));
        EXPECT_TRUE(ownerOnly(first));
        {
            // Asks for the same folder and name while the first object still lives. It has to get
            // a name of its own beginning with EXPDP_, and removing it must leave the first file
            // in place.
            const TDataPumpParFile b(folder, u"EXPDP.PRM"_s, u"x/y@z"_s, {});
            second = b.FileName();
            EXPECT_NE(second, first) << "a run still reading its file keeps it";
            EXPECT_TRUE(QFileInfo(second).fileName().startsWith(u"EXPDP_"_s));
            EXPECT_TRUE(ownerOnly(second));
        }
        EXPECT_FALSE(QFileInfo::exists(second));
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    // The folder is made when missing.
    const TDataPumpParFile c(dir.filePath(u"new/sub/"_s), u"IMPDP.PRM"_s, u"a/b@c"_s, {});
    // This object is destroyed before the temporary folder, as it was declared later, so its file
    // is removed while the folder still exists.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(u"new/sub/IMPDP.PRM"_s)));
}

// Feeds a text to the scanner through an in-memory device. The tables are returned, the users are
// handed out just when asked for, and an empty Stop lets the scan run to the end.
QStringList scan(const QByteArray &Text, QStringList *Users = nullptr, std::function<bool()> Stop = {})
{
    QBuffer buffer;
    buffer.setData(Text);
    buffer.open(QIODevice::ReadOnly);
    QStringList users, tables;
    ScanImpdpScript(buffer, users, tables, Stop);
    if (Users)
        *Users = users;
    return tables;
}

TEST(ScanImpdpScript, TablesAndOwnersOnceEach)
{
    // Results keep the order of first appearance and the case of the names. The second SCOTT.EMP
    // adds nothing, and the comment line mentioning TABLE is no match.
    const QByteArray script = "CREATE TABLE \"FIRST\".\"LINE\" (\"A\" NUMBER);\n"
                              "-- new object type path: SCHEMA_EXPORT/TABLE/TABLE\n"
                              "CREATE TABLE \"SCOTT\".\"EMP\" \n   (\t\"EMPNO\" NUMBER(4,0)\n   ) ;\n"
                              "CREATE TABLE \"SCOTT\".\"DEPT\" \n   (\t\"DEPTNO\" NUMBER(2,0)) ;\n"
                              "CREATE TABLE \"HR\".\"Jobs\"\n (\"ID\" NUMBER) ;\n"
                              "CREATE TABLE \"SCOTT\".\"EMP\" \n (\"X\" NUMBER) ;\n";
    QStringList users;
    const QStringList tables = scan(script, &users);
    EXPECT_EQ(tables, (QStringList{u"SCOTT.EMP"_s, u"SCOTT.DEPT"_s, u"HR.Jobs"_s}))
        << "a table on the first line has no line feed before it";
    EXPECT_EQ(users, (QStringList{u"SCOTT"_s, u"HR"_s}));
}

TEST(ScanImpdpScript, ANameAcrossTwoBlocksIsFoundWhole)
{
    // The markers and names fall on the edge of the 32 KiB blocks at every offset near it.
    for (int shift = -20; shift <= 20; shift += 3) {
        // At shift -20 the block ends after 20 bytes of the statement, right behind SCOTT. At -2
        // it ends after the line feed and the C, and from 1 on the statement lies wholly in the
        // second block.
        QByteArray text(32768 + shift, '-');
        text += "\nCREATE TABLE \"SCOTT\".\"LONG_TABLE_NAME\" \n (\"A\" NUMBER);\n";
        text += QByteArray(100, '-');
        EXPECT_EQ(scan(text), QStringList{u"SCOTT.LONG_TABLE_NAME"_s}) << "shift " << shift;
    }
}

TEST(ScanImpdpScript, EscStopsAfterABlock)
{
    QByteArray text = "\nCREATE TABLE \"A\".\"T1\" \n";
    // The filler pushes the second statement past the first 32 KiB, so the two tables lie in
    // different blocks.
    text += QByteArray(40000, '-');
    text += "\nCREATE TABLE \"A\".\"T2\" \n";
    // Stop is asked after a block has been handled, so T1 is kept even though the answer is true
    // from the start, and T2 is not reached.
    EXPECT_EQ(scan(text, nullptr, [] { return true; }), QStringList{u"A.T1"_s});
    // The same text without a stop gives both tables, which shows that the stop caused the shorter
    // result.
    EXPECT_EQ(scan(text).size(), 2);
}

} // namespace
