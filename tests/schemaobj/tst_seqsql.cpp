// The sequence editor's statements without a server: CREATE and ALTER from the form, the
// setval that replaces re-creation, the default bounds of each type, the number checks
// and the replay of an access list.
#include "schemaobj/seqsql.h"

#include "core/ktoptions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The baseline is an ascending sequence with no owner and no explicit bounds. Each test edits a
// copy, so an expected list differs from the defaults only through the fields that test sets.
TSequenceForm form()
{
    TSequenceForm f;
    f.Schema = u"s"_s;
    f.Name = u"q"_s;
    f.Prefix = u"s."_s;
    // Numbers are held as text, which lets a later test enter 9223372036854775808, a fraction or a
    // plain letter and have the check report it.
    f.LastNo = u"1"_s;
    f.Min = u"1"_s;
    // Max is filled in although CREATE writes NO MAXVALUE: the number counts only once NoMax is
    // cleared, and Min goes with NoMin in the same way.
    f.Max = u"9223372036854775807"_s;
    f.Inc = u"1"_s;
    f.Cache = u"1"_s;
    return f;
}

class SequenceSql : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the quoting of names like "T" and "Q" does not
    // depend on what another test left in the shared Option.
    void SetUp() override { Option.UseLowerName = false; }
};

TEST_F(SequenceSql, CreateWritesEveryClauseOfTheForm)
{
    TSequenceForm owned = form();
    owned.OwnedNone = false;
    owned.Table = u"T"_s;
    owned.Column = u"id"_s;
    owned.DataType = u"integer"_s;
    // Clearing NoMax is what turns the clause into MAXVALUE 500. Min stays 1 with NoMin left
    // alone, so NO MINVALUE is still written.
    owned.NoMax = false;
    owned.Max = u"500"_s;
    owned.Cycle = true;
    TSequenceForm unused = form();
    // With no last number the START clause is taken from Start, here 100.
    unused.LastNo.clear();
    unused.Start = u"100"_s;
    // An empty cache leaves the clause out of a CREATE. In an ALTER the same emptied box is
    // written as CACHE 1, because leaving it out would keep the old value.
    unused.Cache.clear();
    TSequenceForm again = form();
    again.Unlogged = true;
    again.IfNotExists = true;
    const struct {
        const char *what;
        TSequenceForm form;
        // The semicolon is a list entry of its own, and "CYCLE " and "NO CYCLE " end in a blank.
        // The lists are compared exactly, so both details matter.
        QStringList expected;
    } cases[] = {
        {"defaults", form(),
         {u"CREATE SEQUENCE s.q"_s, u"INCREMENT 1"_s, u"START 1"_s, u"NO MAXVALUE"_s, u"NO MINVALUE"_s,
          u"NO CYCLE "_s, u"CACHE 1"_s, u"OWNED BY NONE"_s, u";"_s}},
        {"integer type, bound, cycle, owner", owned,
         {u"CREATE SEQUENCE s.q"_s, u"AS integer"_s, u"INCREMENT 1"_s, u"START 1"_s, u"MAXVALUE 500"_s,
          u"NO MINVALUE"_s, u"CYCLE "_s, u"CACHE 1"_s, u"OWNED BY s.\"T\".id"_s, u";"_s}},
        {"never used: its own start, no cache clause", unused,
         {u"CREATE SEQUENCE s.q"_s, u"INCREMENT 1"_s, u"START 100"_s, u"NO MAXVALUE"_s, u"NO MINVALUE"_s,
          u"NO CYCLE "_s, u"OWNED BY NONE"_s, u";"_s}},
        {"unlogged, left as it is when there already", again,
         {u"CREATE UNLOGGED SEQUENCE IF NOT EXISTS s.q"_s, u"INCREMENT 1"_s, u"START 1"_s, u"NO MAXVALUE"_s,
          u"NO MINVALUE"_s, u"NO CYCLE "_s, u"CACHE 1"_s, u"OWNED BY NONE"_s, u";"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SequenceCreateLines(c.form), c.expected) << c.what;
}

TEST_F(SequenceSql, AlterWritesOnlyWhatChangedAndSetsTheCounterWithoutReCreating)
{
    const TSequenceForm saved = form();
    // Edits a copy of saved and returns it, so each row differs from the saved form in just the
    // fields its lambda touches.
    const auto changed = [&saved](auto &&edit) {
        TSequenceForm f = saved;
        edit(f);
        return f;
    };
    const struct {
        const char *what;
        TSequenceForm now;
        QStringList expected;
    } cases[] = {
        {"nothing", saved, {}},
        {"increment only", changed([](TSequenceForm &f) { f.Inc = u"5"_s; }),
         {u"ALTER SEQUENCE s.q"_s, u"INCREMENT 5"_s, u";"_s}},
        {"last value: setval, the sequence stays", changed([](TSequenceForm &f) { f.LastNo = u"41"_s; }),
         {u"SELECT setval('s.q', 41, true)"_s, u";"_s}},
        {"NoMaxValue unchecked, maximum untouched", changed([](TSequenceForm &f) { f.NoMax = false; }), {}},
        {"emptied cache", changed([](TSequenceForm &f) { f.Cache.clear(); }),
         {u"ALTER SEQUENCE s.q"_s, u"CACHE 1"_s, u";"_s}},
        {"bounds, cycle and owner, then the counter", changed([](TSequenceForm &f) {
             // The bounds come out as MAXVALUE before MINVALUE whatever order the form was filled
             // in.
             f.NoMin = false;
             f.Min = u"-5"_s;
             f.NoMax = false;
             f.Max = u"100"_s;
             f.Cycle = true;
             f.OwnedNone = false;
             f.Table = u"t"_s;
             f.Column = u"a"_s;
             // The counter is set by a second statement after the ALTER. The server refuses a
             // setval outside the sequence's bounds, so new bounds have to be in force before the
             // number is set.
             f.LastNo = u"7"_s;
         }),
         {u"ALTER SEQUENCE s.q"_s, u"MAXVALUE 100"_s, u"MINVALUE -5"_s, u"CYCLE "_s, u"OWNED BY s.t.a"_s, u";"_s,
          u"SELECT setval('s.q', 7, true)"_s, u";"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SequenceAlterLines(saved, c.now), c.expected) << c.what;

    // The rows above all start from a form without an owner. Taking an owner away needs a saved
    // form that has one.
    TSequenceForm owned = saved;
    owned.OwnedNone = false;
    owned.Table = u"t"_s;
    owned.Column = u"a"_s;
    TSequenceForm none = owned;
    // Table and Column are still filled in here, so this also shows that OwnedNone outranks them.
    none.OwnedNone = true;
    EXPECT_EQ(SequenceAlterLines(owned, none), QStringList({u"ALTER SEQUENCE s.q"_s, u"OWNED BY NONE"_s, u";"_s}));
}

TEST_F(SequenceSql, NamesWithQuotesStayInsideTheirLiteral)
{
    // The name arrives already quoted as an identifier and only its single quote is doubled for
    // the literal. A false third argument makes the next nextval return 3 itself, not the number
    // after it.
    EXPECT_EQ(SequenceSetvalStatement(u"s.\"it's\""_s, u"3"_s, false), u"SELECT setval('s.\"it''s\"', 3, false)"_s);
    // Two layers of quoting in a fixed order: each part is quoted as an identifier first, then the
    // whole is made a literal, which doubles the quote in a'b.
    EXPECT_EQ(SequenceRegclassLiteral(u"S"_s, u"a'b"_s), u"'\"S\".\"a''b\"'"_s);
    EXPECT_EQ(SequenceDropStatement(u"s"_s, u"Q"_s), u"DROP SEQUENCE s.\"Q\""_s);
}

TEST_F(SequenceSql, DefaultBoundsFollowTheDirectionAndType)
{
    // Going up, the default bounds are 1 and the type's largest value; going down, they are the
    // type's smallest value and -1. A bound equal to its default counts as "no bound", so
    // 2147483647 is a default for integer but a real limit for bigint.
    const struct {
        const char *inc;
        // For a descending bigint sequence both -9223372036854775808 and -9223372036854775807
        // count as no minimum.
        const char *min;
        const char *max;
        const char *type;
        bool noMin;
        bool noMax;
    } cases[] = {
        {"1", "1", "9223372036854775807", "bigint", true, true},
        {"1", "1", "2147483647", "integer", true, true},
        {"1", "1", "2147483647", "bigint", true, false},
        {"2", "5", "32767", "smallint", false, true},
        {"-1", "-9223372036854775808", "-1", "bigint", true, true},
        {"-1", "-9223372036854775807", "-1", "bigint", true, true},
        {"-1", "-2147483648", "-1", "integer", true, true},
        {"-1", "-100", "-1", "integer", false, true},
        {"-1", "-2147483648", "10", "integer", true, false},
    };
    for (const auto &c : cases) {
        // The rows have no label, so the four inputs joined by blanks identify a failing one.
        const QString what = QStringList{QString::fromLatin1(c.inc), QString::fromLatin1(c.min),
                                         QString::fromLatin1(c.max), QString::fromLatin1(c.type)}
                                 .join(u' ');
        EXPECT_EQ(SequenceIsNoMin(QString::fromLatin1(c.inc), QString::fromLatin1(c.min), QString::fromLatin1(c.type)),
                  c.noMin)
            << what.toStdString();
        EXPECT_EQ(SequenceIsNoMax(QString::fromLatin1(c.inc), QString::fromLatin1(c.max), QString::fromLatin1(c.type)),
                  c.noMax)
            << what.toStdString();
    }
}

TEST_F(SequenceSql, NumbersOutsideTheTypeAreRefusedWithTheirBox)
{
    const auto with = [](auto &&edit) {
        TSequenceForm f = form();
        edit(f);
        return f;
    };
    const struct {
        const char *what;
        TSequenceForm form;
        // Names the form field that is at fault; both this and the message are empty when every
        // number passes.
        const char *field;
        const char *message;
    } cases[] = {
        {"all fine", form(), "", ""},
        {"last value beyond bigint", with([](TSequenceForm &f) { f.LastNo = u"9223372036854775808"_s; }), "LastNo",
         "最終番号には -9223372036854775808 から 9223372036854775807 までの整数を入力して下さい。"},
        {"integer sequence", with([](TSequenceForm &f) {
             f.DataType = u"integer"_s;
             // One past the largest integer. The same number would pass in a bigint sequence, so
             // the range has to follow DataType.
             f.LastNo = u"2147483648"_s;
         }),
         "LastNo", "最終番号には -2147483648 から 2147483647 までの整数を入力して下さい。"},
        {"a fraction", with([](TSequenceForm &f) { f.Inc = u"1.5"_s; }), "Inc",
         "増分には -9223372036854775808 から 9223372036854775807 までの整数を入力して下さい。"},
        {"increment zero", with([](TSequenceForm &f) { f.Inc = u"0"_s; }), "Inc",
         "増分には 0 以外の整数を入力して下さい。"},
        {"cache zero", with([](TSequenceForm &f) { f.Cache = u"0"_s; }), "Cache",
         "キャッシュサイズには 1 から 9223372036854775807 までの整数を入力して下さい。"},
        {"a minimum that is not used is not checked", with([](TSequenceForm &f) { f.Min = u"x"_s; }), "", ""},
        {"smallint maximum", with([](TSequenceForm &f) {
             f.DataType = u"smallint"_s;
             // Puts the maximum in use. The row before shows that a bound not in use is not
             // checked, and 40000 must be compared with 32767 here.
             f.NoMax = false;
             f.Max = u"40000"_s;
         }),
         "Max", "範囲(最大)には -32768 から 32767 までの整数を入力して下さい。"},
    };
    for (const auto &c : cases) {
        const TSequenceRangeError e = CheckSequenceNumbers(c.form);
        EXPECT_EQ(e.Field, QString::fromLatin1(c.field)) << c.what;
        EXPECT_EQ(e.Message, QString::fromUtf8(c.message)) << c.what;
    }
}

// A sequence made again is linked to its column by a statement of its own, every name as
// the server holds it. (What else it carried is written by the carried table.)
TEST_F(SequenceSql, ARecreatedSequenceIsLinkedToItsColumnLast)
{
    // Starts from an empty form, not from form(): Prefix is unset, so the s. in the result comes
    // from Schema.
    TSequenceForm f;
    f.Schema = u"s"_s;
    f.Name = u"q"_s;
    f.OwnedNone = false;
    f.Table = u"T"_s;
    // The name holds a double quote as the catalog stores it, and the statement has to double it:
    // i"d becomes "i""d".
    f.Column = u"i\"d"_s;
    EXPECT_EQ(SequenceOwnedByLines(f), QStringList({u"ALTER SEQUENCE s.q OWNED BY s.\"T\".\"i\"\"d\""_s, u";"_s}));
}

TEST_F(SequenceSql, ACommentFollowsTheCreate)
{
    TSequenceForm f = form();
    // A flag separate from the text says that there is a comment to write.
    f.HasComment = true;
    f.Comment = u"it's"_s;
    const QStringList lines = SequenceCreateLines(f);
    // The last three entries are the CREATE's closing semicolon, the comment and the comment's own
    // semicolon. The comment must come later because it needs the sequence to exist.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({u";"_s, u"COMMENT ON SEQUENCE s.q IS 'it''s'"_s, u";"_s}));
}

} // namespace
