// The generator's rules without a server: the rules a column is offered, the default
// rules, the list's parameter texts, the input check and the settings file.
#include "output/datagen/datagenprm.h"
#include "output/datagen/datagenrule.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests the data generator's rules on columns built in memory, following the path a column takes:
// which rules it is offered, which it gets by default, how its parameters read in the list,
// whether the input is accepted and how it is saved and read back. This helper builds a column
// with its type data only and leaves the rule at its initial stNone, on which many expectations
// rest. The key lists decide much of the outcome, as key columns are treated apart from the rest.
// Only the settings-file test touches the disk, in a temporary folder.
TColParams column(const QString &name, const QString &type, bool notNull = false, int length = 0, int scale = 0)
{
    TColParams c;
    c.ColumnName = name;
    c.DataType = type;
    c.NotNull = notNull;
    c.Length = length;
    c.Scale = scale;
    return c;
}

// Turns rules into their captions in the order given, so comparing the result also fixes the order
// in which rules are offered.
QStringList captions(const QList<TSetType> &rules)
{
    QStringList list;
    for (TSetType t : rules)
        list << SetTypeCaption(t);
    return list;
}

TEST(DataGenRules, RulesOffered)
{
    struct {
        const char *what;
        TColParams col;
        // The first flag cuts the choice down to sequence, fixed value and link, since values from
        // a random or list rule could repeat. The second adds the parent table's value at the end.
        bool keyOrUnique, parentMode;
        // The unset entry is offered for nullable columns and left out for NOT NULL ones. An
        // unsupported type gets that entry alone. The sequence and random entries change their
        // kind with the type, such as date, time or text.
        QStringList expected;
    } cases[] = {
        {"an array type gets no rule", column(u"a"_s, u"integer[]"_s), false, false, {u"未指定"_s}},
        {"with time zone is not supported", column(u"t"_s, u"timestamp with time zone"_s), false, false, {u"未指定"_s}},
        {"nullable integer",
         column(u"n"_s, u"integer"_s),
         false,
         false,
         {u"未指定"_s, u"連番"_s, u"固定値"_s, u"乱数値(数値)"_s, u"選択値"_s, u"テンプレート"_s, u"リンクテーブル値"_s}},
        {"NOT NULL text in parent mode",
         column(u"s"_s, u"text"_s, true),
         false,
         true,
         {u"連番"_s, u"固定値"_s, u"乱数値(文字)"_s, u"選択値"_s, u"テンプレート"_s, u"リンクテーブル値"_s, u"親テーブル値"_s}},
        {"key column: sequence, fixed and link only",
         column(u"id"_s, u"integer"_s, true),
         true,
         false,
         {u"連番"_s, u"固定値"_s, u"リンクテーブル値"_s}},
        {"date",
         column(u"d"_s, u"date"_s),
         false,
         false,
         {u"未指定"_s, u"連番(日付)"_s, u"固定値"_s, u"乱数値(日付)"_s, u"選択値"_s, u"テンプレート"_s, u"リンクテーブル値"_s}},
        {"timestamp",
         column(u"ts"_s, u"timestamp without time zone"_s, true),
         false,
         false,
         {u"連番(日時)"_s, u"固定値"_s, u"乱数値(日時)"_s, u"選択値"_s, u"テンプレート"_s, u"リンクテーブル値"_s}},
        {"time",
         column(u"tm"_s, u"time without time zone"_s, true),
         false,
         false,
         {u"連番(時間)"_s, u"固定値"_s, u"乱数値(時間)"_s, u"選択値"_s, u"テンプレート"_s, u"リンクテーブル値"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(captions(OfferedRules(c.col, c.keyOrUnique, c.parentMode)), c.expected) << c.what;
}

TEST(DataGenRules, DefaultRules)
{
    // One column for each way a default is chosen. The checks below go by position, so a new
    // column belongs at the end.
    TColParamList cols = {
        column(u"id"_s, u"integer"_s, true),
        column(u"code"_s, u"character"_s, true, 10),
        column(u"note"_s, u"text"_s),
        column(u"qty"_s, u"integer"_s),
        column(u"price"_s, u"numeric"_s, true, 7, 2),
        column(u"made"_s, u"date"_s, true),
        column(u"created"_s, u"timestamp without time zone"_s),
        column(u"parent_id"_s, u"integer"_s),
        column(u"flag"_s, u"boolean"_s, true),
    };
    // A column default is taken over as a fixed value, so created gets stVar with now() instead of
    // a random time.
    cols[6].Default = u"now()"_s;
    TTableKeys keys;
    keys.Primary = {u"id"_s, u"code"_s};
    // Foreign1 holds this table's columns and Foreign2 the parent's, paired by position: parent_id
    // takes its values from pid.
    keys.Foreign1 = {u"parent_id"_s};
    keys.Foreign2 = {u"pid"_s};
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The flag turns on parent mode; it is what lets parent_id become stMaster.
    ApplyDefaultRules(cols, keys, true, now);
    EXPECT_EQ(cols[0].SetType, stSeqNum);
    EXPECT_EQ(cols[0].NumFrom, 1);
    EXPECT_EQ(cols[0].Marume, 1);
    EXPECT_FALSE(cols[0].StrFull);
    EXPECT_EQ(cols[1].SetType, stSeqNum);
    EXPECT_TRUE(cols[1].StrFull) << "a character key is zero-filled";
    EXPECT_EQ(cols[2].SetType, stRandStr);
    // Being nullable, qty is left without a rule, while the NOT NULL price gets random numbers.
    // The nullable text column note is still filled.
    EXPECT_EQ(cols[3].SetType, stNone);
    EXPECT_EQ(cols[4].SetType, stRandNum);
    EXPECT_EQ(cols[5].SetType, stRandDate);
    EXPECT_EQ(cols[6].SetType, stVar);
    EXPECT_EQ(cols[6].Variable, QStringList{u"now()"_s});
    EXPECT_EQ(cols[7].SetType, stMaster);
    EXPECT_EQ(cols[7].LinkColumn, u"pid"_s);
    EXPECT_EQ(cols[8].SetType, stNone) << "an unsupported type keeps no rule";

    // A date rule on a timestamp column is not offered there and is dropped.
    TColParams ts = column(u"ts"_s, u"timestamp without time zone"_s, true);
    ts.SetType = stRandDate;
    NormalizeRule(ts, keys, false, QDate(2024, 1, 1));
    EXPECT_EQ(ts.SetType, stNone);
    TColParams d = column(u"d"_s, u"date"_s, true);
    d.SetType = stRandDate;
    // No bounds were set on d, so the day passed in is used. Passing it as an argument keeps the
    // test independent of the clock.
    NormalizeRule(d, keys, false, QDate(2024, 1, 1));
    EXPECT_EQ(d.DateFrom, QDate(2024, 1, 1).startOfDay()) << "bounds of 0 become today";
}

TEST(DataGenRules, ParameterTexts)
{
    struct {
        const char *what;
        // Sets only the fields that its rule shows; the others stay at their initial values and
        // must not appear in the text.
        std::function<void(TColParams &)> set;
        QString expected;
    } cases[] = {
        {"sequence with prefix and step", [](TColParams &c) {
             c.SetType = stSeqNum;
             c.FlgPrefix = true;
             c.StrPrefix = u"A"_s;
             c.NumFrom = 1;
             c.Marume = 2.5;
         }, u"A + 1～(2.5)"_s},
        {"random number with NULL ratio", [](TColParams &c) {
             c.SetType = stRandNum;
             c.NumFrom = -10;
             c.NumTo = 20;
             c.NullPar = 10;
         }, u"-10～20 NULL10%"_s},
        {"value list drops trailing commas", [](TColParams &c) {
             c.SetType = stIn;
             c.Variable = {u"a"_s, u"b"_s};
         }, u"a,b"_s},
        {"fixed value keeps one line and loses its comma", [](TColParams &c) {
             // The lines are trimmed and joined with a blank, and the comma at the very end is
             // dropped; the one-line list then shows 'x' || 'y'.
             c.SetType = stVar;
             c.Variable = {u"  'x' ||"_s, u"'y',"_s};
         }, u"'x' || 'y'"_s},
        {"link with schema", [](TColParams &c) {
             c.SetType = stLink;
             c.LinkOwner = u"s"_s;
             c.LinkTable = u"t"_s;
             c.LinkColumn = u"c"_s;
         }, u"s.t.c"_s},
        {"random date range", [](TColParams &c) {
             c.SetType = stRandDate;
             c.DateFrom = QDate(2024, 1, 2).startOfDay();
             c.DateTo = QDate(2024, 3, 4).startOfDay();
         }, u"2024/01/02～2024/03/04"_s},
        {"string kind", [](TColParams &c) {
             c.SetType = stRandStr;
             c.StrType = strMail;
         }, u"メールアドレス"_s},
    };
    for (const auto &c : cases) {
        // The column stays an integer even for date and string rules, because the text follows the
        // rule and not the type.
        TColParams col = column(u"c"_s, u"integer"_s);
        c.set(col);
        EXPECT_EQ(RuleParameterText(col), c.expected) << c.what;
    }
}

TEST(DataGenRules, InputCheckMessages)
{
    TTableKeys keys;
    keys.Primary = {u"id"_s};
    struct {
        const char *what;
        std::function<void(TGenSettings &, TColParams &)> set;
        // An error of the whole input, such as a missing count or parent, carries column -1; an
        // error in a rule carries the column's position, here 1 for v.
        QString message;
        int column;
    } cases[] = {
        {"no count", [](TGenSettings &s, TColParams &) { s.Count = 0; }, u"作成件数を入力して下さい。"_s, -1},
        {"no parent", [](TGenSettings &s, TColParams &) { s.Mode = gmParent; }, u"親テーブルを指定して下さい。"_s, -1},
        {"parent child count 0 to 3", [](TGenSettings &s, TColParams &) {
             s.Mode = gmParent;
             s.MastOwner = u"s"_s;
             s.MastTable = u"p"_s;
             s.CountFrom = 0;
             s.CountTo = 3;
         }, u"作成件数を入力して下さい。"_s, -1},
        {"start too big for numeric(3,1)", [](TGenSettings &, TColParams &c) {
             c.SetType = stRandNum;
             c.Length = 3;
             c.Scale = 1;
             // numeric(3,1) has two digits before the point and so ends at 99.9; 101 does not fit.
             c.NumFrom = 101;
         }, u"開始値の値が大きすぎます。"_s, 1},
        {"sequence without step", [](TGenSettings &, TColParams &c) { c.SetType = stSeqNum; }, u"増分値が指定されていません。"_s, 1},
        {"prefix box without prefix", [](TGenSettings &, TColParams &c) {
             c.SetType = stSeqNum;
             c.Marume = 1;
             c.FlgPrefix = true;
         }, u"接頭句が指定されていません。"_s, 1},
        {"string longer than the column", [](TGenSettings &, TColParams &c) {
             c.DataType = u"character varying"_s;
             c.Length = 5;
             c.SetType = stRandStr;
             // The length is held as text: 6 characters are asked for where the column takes 5.
             c.StrDigit = u"6"_s;
         }, u"指定した長さが列の長さを超えています。"_s, 1},
        {"date range upside down", [](TGenSettings &, TColParams &c) {
             c.DataType = u"date"_s;
             c.SetType = stRandDate;
             c.DateFrom = QDate(2024, 2, 1).startOfDay();
             c.DateTo = QDate(2024, 1, 1).startOfDay();
         }, u"From ＞ To の指定はできません。"_s, 1},
        {"empty value list", [](TGenSettings &, TColParams &c) {
             c.SetType = stIn;
             // One empty entry counts the same as no entry at all.
             c.Variable = {QString()};
         }, u"選択値が指定されていません。"_s, 1},
        {"bad fixed value", [](TGenSettings &, TColParams &c) {
             c.SetType = stVar;
             c.Variable = {u"nosuchcolumn"_s};
         }, u"固定値として設定された値が無効です。"_s, 1},
        {"no word list", [](TGenSettings &, TColParams &c) { c.SetType = stTemplate; }, u"テンプレートファイルが指定されていません。"_s, 1},
        {"link without table", [](TGenSettings &, TColParams &c) { c.SetType = stLink; }, u"リンクテーブルが指定されていません。"_s, 1},
        {"link without column", [](TGenSettings &, TColParams &c) {
             c.SetType = stLink;
             c.LinkTable = u"t"_s;
         }, u"リンクテーブル列が指定されていません。"_s, 1},
        {"no rule at all", [](TGenSettings &, TColParams &) {}, u"いずれかの項目に設定値を指定して下さい。"_s, -1},
        {"update of a key-only rule", [](TGenSettings &s, TColParams &) { s.Mode = gmUpdate; }, u"いずれかの項目に設定値を指定して下さい。"_s, -1},
    };
    for (const auto &c : cases) {
        TGenSettings s;
        s.Count = 10;
        // The starting point is valid: a count of 10 and a sequence with a step on the key. Each
        // case then spoils one thing, so the message can come only from that.
        TColParamList cols = {column(u"id"_s, u"integer"_s, true), column(u"v"_s, u"numeric"_s)};
        cols[0].SetType = stSeqNum;
        cols[0].Marume = 1;
        // The case is recognised by the beginning of its description, so rewording that text would
        // change what is tested.
        if (QString::fromLatin1(c.what).startsWith(u"no rule"_s))
            cols[0].SetType = stNone;
        // Runs after the defaults above so that a case can override them, as the one with a count
        // of 0 does.
        c.set(s, cols[1]);
        // Takes the place of the server's check of a fixed value. It receives the lines of the
        // value and refuses just the one word used in the bad case.
        const TInputError e = CheckGeneratorInput(s, cols, keys, [](const QStringList &l) {
            return l.join(u' ') != u"nosuchcolumn"_s;
        });
        EXPECT_EQ(e.Message, c.message) << c.what;
        EXPECT_EQ(e.Column, c.column) << c.what;
    }
}

TEST(DataGenRules, SettingsFileRoundTripAndRefusals)
{
    QTemporaryDir dir;
    // The folder DATAGEN does not exist yet, so saving has to create it.
    const QString file = dir.filePath(u"DATAGEN/orders.prm"_s);
    TGenSettings s;
    s.Mode = gmParent;
    s.Count = 123;
    s.MastOwner = u"app"_s;
    s.MastTable = u"parent"_s;
    s.CountFrom = 2;
    s.CountTo = 5;
    // The line feed and the angle brackets must survive the XML. A plain line feed in an attribute
    // would be read back as a blank.
    s.UpdWhere = u"id > 3\nAND note <> 'x'"_s;
    TColParamList cols = {column(u"id"_s, u"integer"_s, true), column(u"note"_s, u"text"_s),
                          column(u"made"_s, u"timestamp without time zone"_s)};
    cols[0].SetType = stSeqNum;
    // Close to the top of the int range, with more digits than a short number format would keep.
    cols[0].NumFrom = 2147483000;
    // A quarter is exact in binary, so the comparison after reading may ask for equality.
    cols[0].Marume = 0.25;
    cols[0].FlgPrefix = true;
    cols[0].StrPrefix = u"<&\"'>"_s;
    cols[1].SetType = stIn;
    // One entry contains a comma and another is empty, so the list comes back right only if
    // entries are kept apart by something other than commas and empty ones are not skipped.
    cols[1].Variable = {u"a"_s, u"b, c"_s, u""_s, u"d"_s};
    cols[1].NullPar = 30;
    cols[2].SetType = stRandDtTm;
    cols[2].DateFrom = QDateTime(QDate(2024, 1, 31), QTime(23, 0));
    cols[2].DateTo = QDate(2024, 2, 1).startOfDay();
    ASSERT_TRUE(SaveGeneratorSettings(file, s, cols));

    TGenSettings back;
    bool modeRead = false;
    // The order differs from the saved one and a column is added, since a table may change between
    // saving and reading. Rules must find their column by name: id moves from position 0 to 1 and
    // note from 1 to 0.
    TColParamList read = {column(u"note"_s, u"text"_s), column(u"id"_s, u"integer"_s, true),
                          column(u"made"_s, u"timestamp without time zone"_s), column(u"extra"_s, u"text"_s)};
    ASSERT_EQ(ReadGeneratorSettings(file, back, modeRead, read), TSettingsRead::Read);
    EXPECT_TRUE(modeRead);
    EXPECT_EQ(back.Mode, gmParent);
    EXPECT_EQ(back.Count, 123);
    EXPECT_EQ(back.MastOwner, u"app"_s);
    EXPECT_EQ(back.CountTo, 5);
    EXPECT_EQ(back.UpdWhere, s.UpdWhere);
    EXPECT_EQ(read[1].SetType, stSeqNum);
    EXPECT_EQ(read[1].NumFrom, 2147483000);
    EXPECT_EQ(read[1].Marume, 0.25);
    EXPECT_EQ(read[1].StrPrefix, cols[0].StrPrefix);
    EXPECT_TRUE(read[1].FlgPrefix);
    EXPECT_EQ(read[0].Variable, cols[1].Variable);
    EXPECT_EQ(read[0].NullPar, 30);
    // The saved start is 23:00, so this also shows that the time of day is kept and not only the
    // date.
    EXPECT_EQ(read[2].DateFrom, cols[2].DateFrom);
    EXPECT_EQ(read[2].DateTo, cols[2].DateTo);
    EXPECT_EQ(read[3].SetType, stNone) << "a column the file does not name keeps no rule";

    // Replaces the file saved above, so each case reads only its own text from the same path.
    const auto write = [&](const QByteArray &text) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    struct {
        const char *what;
        QByteArray text;
        TSettingsRead expected;
        // The rule that id holds after reading. It tells whether a refused file was dropped before
        // its columns were applied.
        TSetType idRule;
    } cases[] = {
        {"another root", "<OTHER KTDOC-VERSION=\"2\"/>", TSettingsRead::NotSupported, stNone},
        {"version 3", "<KTDOC KTDOC-VERSION=\"3\"><DATAGEN MODE=\"0\"/></KTDOC>", TSettingsRead::NotSupported, stNone},
        {"no version", "<KTDOC><DATAGEN MODE=\"0\"/></KTDOC>", TSettingsRead::NotSupported, stNone},
        {"version 1 names elements after columns",
         "<KTDOC KTDOC-VERSION=\"1\"><DATAGEN MODE=\"0\" COUNT=\"5\"><id SETTYPE=\"1\" MARUME=\"1\" STRFULL=\"true\"/></DATAGEN></KTDOC>",
         TSettingsRead::Read, stSeqNum},
        // Numbers beyond their field make the file damaged: the window says so and takes the
        // defaults instead of what was read before.
        {"mode beyond int", "<KTDOC KTDOC-VERSION=\"2\"><DATAGEN MODE=\"7777777777\"><COL0 NAME=\"id\" SETTYPE=\"5\"/></DATAGEN></KTDOC>",
         TSettingsRead::Damaged, stNone},
        {"count beyond 64 bits", "<KTDOC KTDOC-VERSION=\"2\"><DATAGEN MODE=\"0\" COUNT=\"1e50\"><COL0 NAME=\"id\" SETTYPE=\"5\"/></DATAGEN></KTDOC>",
         TSettingsRead::Damaged, stNone},
        {"infinite count", "<KTDOC KTDOC-VERSION=\"2\"><DATAGEN MODE=\"0\" COUNT=\"inf\"><COL0 NAME=\"id\" SETTYPE=\"5\"/></DATAGEN></KTDOC>",
         TSettingsRead::Damaged, stNone},
        {"rule beyond int", "<KTDOC KTDOC-VERSION=\"2\"><DATAGEN MODE=\"0\"><COL0 NAME=\"id\" SETTYPE=\"4294967301\"/></DATAGEN></KTDOC>",
         TSettingsRead::Damaged, stNone},
        {"version nan", "<KTDOC KTDOC-VERSION=\"nan\"><DATAGEN MODE=\"0\"/></KTDOC>", TSettingsRead::NotSupported, stNone},
        {"a broken document is damaged",
         "<KTDOC KTDOC-VERSION=\"2\"><DATAGEN MODE=\"0\"><COL0 NAME=\"id\" SETTYPE=\"5\"/><COL1 NAME=\"note\" SETTYPE=\"x\"",
         TSettingsRead::Damaged, stRandNum},
    };
    // SETTYPE 5 is stRandNum. The rule 4294967301 is 2^32 + 5 and would turn into 5 if cut to 32
    // bits, so stNone proves that it is refused and not wrapped. A bad mode or count is found
    // before any column is set. In the broken document id was already read when the text ends, so
    // it keeps stRandNum although the result is Damaged; a caller must not use the columns after
    // that result.
    for (const auto &c : cases) {
        write(c.text);
        // New columns for each case, so that a rule set by an earlier file cannot pass for one set
        // by this file.
        TColParamList cols2 = {column(u"id"_s, u"integer"_s, true), column(u"note"_s, u"text"_s)};
        TGenSettings s2;
        EXPECT_EQ(ReadGeneratorSettings(file, s2, modeRead, cols2), c.expected) << c.what;
        EXPECT_EQ(cols2[0].SetType, c.idRule) << c.what;
    }
}

TEST(DataGenRules, SettingsFileNameStaysInItsFolder)
{
    // Each slash becomes an underscore and the dots stay, giving .._a_b as a single file name.
    // Only the end is compared, as the folder before DATAGEN depends on the setup.
    const QString name = GeneratorSettingsFile(u"../a/b"_s);
    EXPECT_TRUE(name.endsWith(u"DATAGEN/.._a_b.prm"_s)) << name.toStdString();
}

} // namespace
