// Table DDL from the editor's form: the exact lines of CREATE, ALTER and DROP for the cases
// that matter, and on the server the round trip of a table's script into another schema.
#include "platform/db/dbtestutil.h"
#include "relations/ddlexecfixture.h"
#include "support/scopedvalue.h"
#include "support/twins.h"

#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "platform/textcodec.h"
#include "relations/tablecatalog.h"
#include "relations/fconst.h"
#include "relations/frastorage.h"
#include "relations/relations.h"
#include "relations/tableddl.h"
#include "controls/ktstdctl.h"
#include "connection/fobject.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Qt::StringLiterals;

// Builds one grid row in the cell order key, name, type, length, not null, default, comment. An
// Ordinal above 0 marks a column the table already has, and 0 marks one typed into the form, which
// the ALTER script writes as ADD COLUMN.
TTableColumn Col(const QString &Name, const QString &Type, const QString &Length = {}, bool Key = false,
                 bool NotNull = false, const QString &Default = {}, const QString &Comment = {}, int Ordinal = 0)
{
    TTableColumn C;
    // A key column is marked not null even when the argument says otherwise, so Col(a, integer,
    // {}, true) comes out as "integer NOT NULL" in the expected scripts.
    C.Cells = {Key, Name, Type, Length, NotNull || Key, Default, Comment};
    C.Ordinal = Ordinal;
    // Saved starts equal to Cells, so a loaded column shows no difference until a case edits one
    // of the two. A new column keeps an empty Saved.
    if (Ordinal > 0)
        C.Saved = C.Cells;
    return C;
}

// An existing table s.t (a integer key, b varchar(10), c text) as loaded, in a shown window.
TTableDef Loaded()
{
    // The starting point of the script cases. Its columns end in an empty row, like the grid's
    // blank last line, which no script may write out. Cases reach the columns by index: 0 is a, 1
    // is b, 2 is c and 3 is the blank row.
    TTableDef D;
    D.Schema = u"s"_s;
    D.Name = u"t"_s;
    D.Columns = {Col(u"a"_s, u"integer"_s, {}, true, true, {}, {}, 1),
                 Col(u"b"_s, u"character varying"_s, u"10"_s, false, false, u"'x'::character varying"_s, {}, 2),
                 Col(u"c"_s, u"text"_s, {}, false, false, {}, u"note"_s, 3), TTableColumn{}};
    // The fields are name, kind, parameter, schema and the server's full definition. The parameter
    // is what follows the kind in the script, here "(a)". The definition matters where the
    // parameter leaves something out, such as NO INHERIT in a case below.
    D.Constraints = {{u"t_pkey"_s, u"PRIMARY KEY"_s, u"(a)"_s, {}, u"PRIMARY KEY (a)"_s}};
    // Off here so that keys are written without a USING INDEX clause. The cases about storage text
    // switch it on themselves.
    D.ShowStorageSource = false;
    return D;
}

QString Text(const QStringList &Lines)
{
    // Joining before comparing makes a failure print both scripts whole, and a line break in the
    // wrong place still counts as a difference.
    return Lines.join(u'\n');
}

// Names are quoted only where the server needs it, and generated key names are folded.
class PlainNames {
protected:
    // As a base class member this is set before the test body runs and lasts as long as the
    // fixture, so a case may call the script functions at any point. The expected texts rely on
    // it: s.t stays bare while "New" and "b c" are quoted.
    testsupport::ScopedValue<bool> FPlainNames{Option.UseLowerName, false};
};

class TableDDL : public ::testing::Test, PlainNames {};

// The form as loaded, edited by the case, then the script of the suite's kind.
struct TScriptCase {
    // Becomes the last part of the test's name through CaseName, so it must be unique within its
    // suite and hold only letters, digits and underscores, as gtest demands.
    const char *Name;
    std::function<void(TTableDef &)> Edit;
    // One element for each line of the script. The semicolon that ends a statement is an element
    // of its own, and trailing blanks inside an element count.
    QStringList Expected;
};

// The script function is a template argument, so CREATE and ALTER share one check while each
// derived class is still a suite of its own with its own list of cases.
template <void (*Script)(TTableDef &, QStringList &)>
class ScriptLines : public ::testing::TestWithParam<TScriptCase>, PlainNames {
protected:
    void Check()
    {
        // Every case gets its own definition, because the script functions take it by non-const
        // reference and write results back into it, PKCol and ApartKeys among them. A shared
        // definition would carry one case's result into the next.
        TTableDef D = Loaded();
        GetParam().Edit(D);
        QStringList Lines;
        // Called with an empty list because the script functions append to what is there; the DROP
        // test further down relies on that to collect two scripts in one list.
        Script(D, Lines);
        EXPECT_EQ(Text(Lines), Text(GetParam().Expected));
    }
};

std::string CaseName(const ::testing::TestParamInfo<TScriptCase> &Info)
{
    // gtest builds the full name from this, for example
    // Table/CreateScript.ExactLines/TemporaryUnprefixedUnloggedWords, which is also what a test
    // filter has to match.
    return Info.param.Name;
}

// The derived class gives TEST_P a distinct fixture name. Without it the cases for CREATE and
// ALTER could not be instantiated separately.
class CreateScript : public ScriptLines<GetCreateScript> {};
TEST_P(CreateScript, ExactLines)
{
    Check();
}

class AlterScript : public ScriptLines<GetAlterScript> {};
TEST_P(AlterScript, ExactLines)
{
    Check();
}

// Column names are padded to 32 places before the type. At 31 characters this name fills them but
// for one blank, the last length at which the types still line up.
const QString LongName = u"a_column_name_of_thirty_one_chr"_s;   // 31 characters

// The expected texts fix the layout: four blanks, the name padded to 32 places, the type, and a
// comma after each entry but the last. The word "integer" after the name a therefore follows 31
// blanks. Comments, ownership and attaching a partition come after the closing semicolon of the
// CREATE as statements of their own.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateScript,
    ::testing::Values(
        TScriptCase{"NewTableKeyFromTheBoxesNoTrailingComma",
                    [](TTableDef &D) {
                        // With no constraint in the list, a new table's primary key is built from
                        // the ticked key boxes. Its name is pk_ followed by the table's name, and
                        // since New has a capital letter the result is quoted as "pk_New".
                        D.IsNew = true;
                        D.Name = u"New"_s;
                        D.Constraints.clear();
                        // The length belongs in front of the array brackets, so numeric[] with
                        // 10,2 becomes numeric(10,2)[]. The empty row at the end must add neither
                        // a line nor a comma, and the quote in the comment it's has to be doubled.
                        D.Columns = {Col(u"a"_s, u"integer"_s, {}, true), Col(u"b c"_s, u"numeric[]"_s, u"10,2"_s, true),
                                     Col(LongName, u"timestamp(3) without time zone"_s),
                                     Col(u"名前"_s, u"text"_s, {}, false, false, {}, u"it's"_s), TTableColumn{}};
                        D.Comment = u"表"_s;
                    },
                    {u"CREATE TABLE s.\"New\""_s, u"("_s,
                     u"    a                               integer NOT NULL,"_s,
                     u"    \"b c\"                           numeric(10,2)[] NOT NULL,"_s,
                     u"    a_column_name_of_thirty_one_chr timestamp(3) without time zone,"_s,
                     u"    名前                            text,"_s,
                     u"    CONSTRAINT \"pk_New\" PRIMARY KEY (a, \"b c\")"_s, u")"_s, u";"_s,
                     u"COMMENT ON TABLE s.\"New\" IS '表'"_s, u";"_s,
                     u"COMMENT ON COLUMN s.\"New\".名前 IS 'it''s'"_s, u";"_s}},
        TScriptCase{"NewKeyWithStorageNamesTheTablespace",
                    [](TTableDef &D) {
                        D.IsNew = true;
                        D.Constraints.clear();
                        D.Columns = {Col(u"a"_s, u"integer"_s, {}, true)};
                        // A new key has no stored storage text and no callback is set, yet the
                        // clause is still written, naming pg_default. The next case has the same
                        // switch on with an existing key and expects no clause at all.
                        D.ShowStorageSource = true;
                    },
                    {u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    CONSTRAINT pk_t PRIMARY KEY (a) USING INDEX TABLESPACE \"pg_default\""_s, u")"_s, u";"_s}},
        TScriptCase{"ExistingKeyWithoutStorageTextLeavesNoDanglingUsingIndex",
                    [](TTableDef &D) {
                        // The storage switch is on but GetStorageScript is not set, so there is
                        // nothing to put after USING INDEX. The words themselves must then be left
                        // out too, since they are not valid SQL on their own.
                        D.Recreate = true;
                        D.ShowStorageSource = true;
                        // The comment and the default are emptied only to keep the expected script
                        // short; otherwise it would also hold the COMMENT statement for c and the
                        // DEFAULT of b.
                        D.Columns[2].Cells.Comment.clear();
                        D.Columns[1].Cells.Default.clear();
                    },
                    {u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    b                               character varying(10),"_s,
                     u"    c                               text,"_s, u"    CONSTRAINT t_pkey PRIMARY KEY (a)"_s,
                     u")"_s, u";"_s}},
        TScriptCase{"AKeyListLeftByAnEarlierCompileDoesNotKeepTheKeyOut",
                    [](TTableDef &D) {
                        // PKCol is written by the script functions, so a second run can find an
                        // old list in it. The list here is wider than the real key, and the script
                        // must still take "(a)" from the constraint.
                        D.PKCol = u"(a, b)"_s;
                        D.Columns = {D.Columns[0]};
                    },
                    {u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    CONSTRAINT t_pkey PRIMARY KEY (a)"_s, u")"_s, u";"_s}},
        TScriptCase{"ExistingKeyTakesTheConstraintsStorageText",
                    [](TTableDef &D) {
                        D.Recreate = true;
                        D.ShowStorageSource = true;
                        D.Columns = {D.Columns[0]};
                        // The callback adds to the last line of the list instead of appending a
                        // line, so the list must not be empty when it is called. The words USING
                        // INDEX are not its job: it supplies "TABLESPACE ts_of_t_pkey" and the
                        // script puts the rest in front.
                        D.GetStorageScript = [](const QString &Name, QStringList &S) {
                            S.last() += u"TABLESPACE ts_of_"_s + Name;
                        };
                    },
                    {u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    CONSTRAINT t_pkey PRIMARY KEY (a) USING INDEX TABLESPACE ts_of_t_pkey"_s, u")"_s, u";"_s}},
        TScriptCase{"StorageTextGoesAheadOfTheAttributesAndNeverTwice",
                    [](TTableDef &D) {
                        D.Recreate = true;
                        D.ShowStorageSource = true;
                        D.Columns = {D.Columns[0], D.Columns[1]};
                        D.Columns[1].Cells.Default.clear();
                        // PostgreSQL's grammar wants the index clause after INCLUDE and before
                        // DEFERRABLE, so the parameter has to be split. "(a) INCLUDE (b)
                        // DEFERRABLE" becomes "(a) INCLUDE (b) USING INDEX TABLESPACE ts_of_t_pkey
                        // DEFERRABLE".
                        D.Constraints[0].Parameter = u"(a) INCLUDE (b) DEFERRABLE"_s;
                        // The two keys test where the split falls. For u1 both attribute phrases
                        // must move behind the storage text. For u2 the word DEFERRABLE is part of
                        // a quoted column name and must not be taken for an attribute, and because
                        // the parameter already has a USING INDEX clause the callback's text must
                        // not be added again.
                        D.Constraints << TTableConstraint{u"u1"_s, u"UNIQUE"_s, u"(b) DEFERRABLE INITIALLY DEFERRED"_s, {}, {}}
                                      << TTableConstraint{u"u2"_s, u"UNIQUE"_s, u"(\"x DEFERRABLE\") USING INDEX TABLESPACE ts"_s, {}, {}};
                        D.GetStorageScript = [](const QString &Name, QStringList &S) {
                            S.last() += u"TABLESPACE ts_of_"_s + Name;
                        };
                    },
                    {u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    b                               character varying(10),"_s,
                     u"    CONSTRAINT t_pkey PRIMARY KEY (a) INCLUDE (b) USING INDEX TABLESPACE ts_of_t_pkey DEFERRABLE,"_s,
                     u"    CONSTRAINT u1 UNIQUE (b) USING INDEX TABLESPACE ts_of_u1 DEFERRABLE INITIALLY DEFERRED,"_s,
                     u"    CONSTRAINT u2 UNIQUE (\"x DEFERRABLE\") USING INDEX TABLESPACE ts"_s, u")"_s, u";"_s}},
        TScriptCase{"ConstraintsFromTheListInOrder",
                    [](TTableDef &D) {
                        D.Columns = {D.Columns[0]};
                        // The kinds differ in what the script adds to the parameter. EXCLUDE gains
                        // the word USING, and CHECK gets an outer pair of parentheses, so "(a >
                        // 0)" is written as "( (a > 0) )". The parameter of ni does not say NO
                        // INHERIT; it is found only in the full definition given as the last
                        // field.
                        D.Constraints << TTableConstraint{u"u1"_s, u"UNIQUE"_s, u"(a) DEFERRABLE"_s, {}, {}}
                                      << TTableConstraint{u"fk"_s, u"FOREIGN KEY"_s, u"(a) REFERENCES r.p(id)"_s, u"s"_s, {}}
                                      << TTableConstraint{u"ex"_s, u"EXCLUDE"_s, u"gist (a WITH =)"_s, u"s"_s, {}}
                                      << TTableConstraint{u"ck"_s, u"CHECK"_s, u"(a IS NOT NULL)"_s, {}, {}}
                                      << TTableConstraint{u"ni"_s, u"CHECK"_s, u"(a > 0)"_s, {}, u"CHECK ((a > 0)) NO INHERIT"_s};
                    },
                    {u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    CONSTRAINT t_pkey PRIMARY KEY (a),"_s, u"    CONSTRAINT u1 UNIQUE (a) DEFERRABLE,"_s,
                     u"    CONSTRAINT fk FOREIGN KEY (a) REFERENCES r.p(id),"_s,
                     u"    CONSTRAINT ex EXCLUDE USING gist (a WITH =),"_s,
                     u"    CONSTRAINT ck CHECK ( (a IS NOT NULL) ) ,"_s,
                     u"    CONSTRAINT ni CHECK ( (a > 0) ) NO INHERIT "_s, u")"_s, u";"_s}},
        TScriptCase{"CopyRenamesKeysKeepsReferencesAndChecks",
                    [](TTableDef &D) {
                        D.SourceMode = smText;
                        // The value 0 writes names with their schema, as in dst."Copy". The next
                        // case uses 2, which drops the prefix.
                        D.ScriptOwner = 0;
                        D.CopySchema = u"dst"_s;
                        D.CopyTable = u"Copy"_s;
                        D.Columns = {D.Columns[0]};
                        // In a copy the keys are renamed after the target, with unique keys
                        // numbered from 1: "pk_Copy", "uk_Copy1", "uk_Copy2". Foreign keys and
                        // checks keep their names. The last two fields of a foreign key are the
                        // table it points to and whether that is the table itself; when it is, as
                        // for me, the reference is turned to dst."Copy". The exclusion constraint
                        // ex is not written.
                        D.Constraints << TTableConstraint{u"u1"_s, u"UNIQUE"_s, u"(a)"_s, {}, {}}
                                      << TTableConstraint{u"u2"_s, u"UNIQUE"_s, u"(a)"_s, {}, {}}
                                      << TTableConstraint{u"fk"_s, u"FOREIGN KEY"_s, u"(a) REFERENCES r.p(id)"_s, u"s"_s, {},
                                                          u"r.p"_s, false}
                                      << TTableConstraint{u"me"_s, u"FOREIGN KEY"_s, u"(a) REFERENCES t(a) ON DELETE CASCADE"_s,
                                                          u"s"_s, {}, u"t"_s, true}
                                      << TTableConstraint{u"ex"_s, u"EXCLUDE"_s, u"gist (a WITH =)"_s, u"s"_s, {}}
                                      << TTableConstraint{u"ck"_s, u"CHECK"_s, u"(a > 0)"_s, {}, {}};
                        D.Comment = u"c"_s;
                    },
                    {u"CREATE TABLE dst.\"Copy\""_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    CONSTRAINT \"pk_Copy\" PRIMARY KEY (a),"_s, u"    CONSTRAINT \"uk_Copy1\" UNIQUE (a),"_s,
                     u"    CONSTRAINT \"uk_Copy2\" UNIQUE (a),"_s, u"    CONSTRAINT fk FOREIGN KEY (a) REFERENCES r.p(id),"_s,
                     u"    CONSTRAINT me FOREIGN KEY (a) REFERENCES dst.\"Copy\"(a) ON DELETE CASCADE,"_s,
                     u"    CONSTRAINT ck CHECK ( (a > 0) ) "_s, u")"_s, u";"_s,
                     u"COMMENT ON TABLE dst.\"Copy\" IS 'c'"_s, u";"_s}},
        TScriptCase{"CopyWithIndexNamesKeepsTheSourceNames",
                    [](TTableDef &D) {
                        D.SourceMode = smText;
                        // With 2 the target is written as plain b even though CopySchema is dst,
                        // so the search path of the session that runs the script decides where the
                        // table lands.
                        D.ScriptOwner = 2;
                        D.CopySchema = u"dst"_s;
                        D.CopyTable = u"b"_s;
                        // With this set the copy keeps t_pkey and u1 in place of the generated pk_
                        // and uk_ names.
                        D.CopyIndex = true;
                        D.Columns = {D.Columns[0]};
                        D.Constraints << TTableConstraint{u"u1"_s, u"UNIQUE"_s, u"(a)"_s, {}, {}};
                    },
                    {u"CREATE TABLE b"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                     u"    CONSTRAINT t_pkey PRIMARY KEY (a),"_s, u"    CONSTRAINT u1 UNIQUE (a)"_s, u")"_s, u";"_s}},
        TScriptCase{"TemporaryUnprefixedUnloggedWords",
                    [](TTableDef &D) {
                        // A temporary table lives in the session's own schema and cannot be
                        // created in s, so the prefix is dropped from the CREATE. The COMMENT has
                        // to drop it as well, or it would look for the table in the wrong place.
                        D.Temporary = true;
                        D.Constraints.clear();
                        D.Columns = {Col(u"a"_s, u"integer"_s)};
                        D.Comment = u"tmp"_s;
                    },
                    {u"CREATE TEMPORARY TABLE t"_s, u"("_s, u"    a                               integer"_s, u")"_s, u";"_s,
                     u"COMMENT ON TABLE t IS 'tmp'"_s, u";"_s}},
        TScriptCase{"APartitionedTableAndAPartition",
                    [](TTableDef &D) {
                        D.Columns = {D.Columns[0]};
                        D.Constraints.clear();
                        // The table is both partitioned and a partition. PARTITION BY follows the
                        // closing parenthesis and belongs to the CREATE, while the link to the
                        // parent is a separate ATTACH PARTITION statement that names the parent
                        // with its own schema.
                        D.PartitionKey = u"RANGE (a)"_s;
                        D.PartitionOfSchema = u"s"_s;
                        D.PartitionOfName = u"Parent"_s;
                        D.PartitionBound = u"FOR VALUES FROM (0) TO (10)"_s;
                    },
                    {u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL"_s, u")"_s,
                     u"PARTITION BY RANGE (a)"_s, u";"_s,
                     u"ALTER TABLE s.\"Parent\" ATTACH PARTITION s.t FOR VALUES FROM (0) TO (10)"_s, u";"_s}},
        TScriptCase{"WhatTheServerStoresIsWrittenBack",
                    [](TTableDef &D) {
                        D.Unlogged = true;
                        D.Constraints.clear();
                        // The extras carry what the grid has no cell for. Identity 'a' is written
                        // as GENERATED ALWAYS, with the sequence options in parentheses behind it
                        // and NOT NULL last.
                        TTableColumn Id = Col(u"id"_s, u"bigint"_s, {}, false, true, {}, {}, 1);
                        Id.Extras.Identity = 'a';
                        Id.Extras.IdentityOptions = u"START WITH 5 INCREMENT BY 1"_s;
                        // For a generated column the default cell holds the expression. With
                        // Generated set to 's' it is written as GENERATED ALWAYS AS (...) STORED
                        // and not as a DEFAULT, and the expression's own parentheses stay, which
                        // gives the doubled pair.
                        TTableColumn Twice = Col(u"twice"_s, u"bigint"_s, {}, false, false, u"(id * 2)"_s, {}, 2);
                        Twice.Extras.Generated = 's';
                        TTableColumn Name = Col(u"name"_s, u"text"_s, {}, false, false, {}, {}, 3);
                        // The collation arrives already qualified and quoted and is written as it
                        // stands. Quoting it again would ask for a collation that does not exist.
                        Name.Extras.Collation = u"pg_catalog.\"C\""_s;
                        TTableColumn Grid = Col(u"grid"_s, u"integer[]"_s, {}, false, false, {}, {}, 4);
                        // The server's type name shows a single pair of brackets whatever the
                        // declared number of dimensions, so the count is kept apart and 2 turns
                        // integer[] into integer[][].
                        Grid.Extras.ArrayDims = 2;
                        TTableColumn Dom = Col(u"dom"_s, u"ref.\"Pos Int\""_s, {}, false, false, {}, {}, 5);
                        D.Columns = {Id, Twice, Name, Grid, Dom};
                    },
                    {u"CREATE UNLOGGED TABLE s.t"_s, u"("_s,
                     u"    id                              bigint GENERATED ALWAYS AS IDENTITY (START WITH 5 INCREMENT BY 1) NOT NULL,"_s,
                     u"    twice                           bigint GENERATED ALWAYS AS ((id * 2)) STORED,"_s,
                     u"    name                            text COLLATE pg_catalog.\"C\","_s,
                     u"    grid                            integer[][],"_s,
                     u"    dom                             ref.\"Pos Int\""_s, u")"_s, u";"_s}},
        TScriptCase{"AForeignTableNamesItsServerOptionsAndKindAndNoStorage",
                    [](TTableDef &D) {
                        // The primary key is replaced by a check because PostgreSQL has no primary
                        // keys on foreign tables. The parameter has no parentheses of its own
                        // here, so only the outer pair is written: "CHECK ( a > 0 )".
                        D.Constraints = {{u"a_check"_s, u"CHECK"_s, u"a > 0"_s, {}, u"CHECK (a > 0)"_s}};
                        D.ForeignServer = u"File Server"_s;
                        // Option names are written as identifiers and the values as string
                        // literals, so the quote in the file name is doubled. Table options follow
                        // the SERVER clause, while those of a column stand between its type and
                        // NOT NULL.
                        D.ForeignOptions = {{u"filename"_s, u"/tmp/it's.csv"_s}, {u"format"_s, u"csv"_s}};
                        D.Columns[0].Extras.FdwOptions = {{u"force_not_null"_s, u"true"_s}};
                        D.Comment = u"外"_s;
                        // The attached data supplies the owner, written last as ALTER FOREIGN
                        // TABLE.
                        D.Attached.Read = true;
                        D.Attached.Owner = u"Other"_s;
                        // A tablespace is filled in and the storage switch is on, yet the expected
                        // script has no TABLESPACE clause: a foreign table keeps no data on the
                        // server itself, and CREATE FOREIGN TABLE does not accept one.
                        TStorageCreate Storage;
                        Storage.Table = Storage.HasTablespace = true;
                        Storage.Tablespace = u"pg_default"_s;
                        D.CatalogStorage = Storage;
                        D.ShowStorageSource = true;
                    },
                    {u"-- 外部サーバー \"File Server\" が必要です。"_s, u"CREATE FOREIGN TABLE s.t"_s, u"("_s,
                     u"    a                               integer OPTIONS (force_not_null 'true') NOT NULL,"_s,
                     u"    b                               character varying(10) DEFAULT 'x'::character varying,"_s,
                     u"    c                               text,"_s,
                     u"    CONSTRAINT a_check CHECK ( a > 0 ) "_s, u")"_s,
                     u"SERVER \"File Server\" OPTIONS (filename '/tmp/it''s.csv', format 'csv')"_s, u";"_s,
                     u"COMMENT ON FOREIGN TABLE s.t IS '外'"_s, u";"_s, u"COMMENT ON COLUMN s.t.c IS 'note'"_s, u";"_s,
                     u"ALTER FOREIGN TABLE s.t OWNER TO \"Other\""_s, u";"_s}}),
    CaseName);

// The script is the difference between the form and what was loaded, so a case usually edits Cells
// and leaves Saved alone. Order matters where statements depend on each other: a changed primary
// key is dropped first, then a column joining it is set NOT NULL, and only then is the key added
// again under its old name.
INSTANTIATE_TEST_SUITE_P(
    Table, AlterScript,
    ::testing::Values(
        TScriptCase{"NothingChangedNothingWritten", [](TTableDef &) {}, {}},
        TScriptCase{"OnlyAColumnCommentGivesOneComment", [](TTableDef &D) { D.Columns[2].Cells.Comment = u"new"_s; },
                   {u"COMMENT ON COLUMN s.t.c IS 'new'"_s, u";"_s}},
        TScriptCase{"EmptiedTableCommentIsAnEmptyLiteral",
                   [](TTableDef &D) {
                       // An emptied comment differs from the saved one and so still needs a
                       // statement. PostgreSQL removes a comment that is set to the empty string.
                       D.SavedComment = u"old"_s;
                       D.Comment.clear();
                   },
                   {u"COMMENT ON TABLE s.t IS ''"_s, u";"_s}},
        TScriptCase{"RenameAndTypeChangeAltersUnderTheOldNameFirst",
                   [](TTableDef &D) {
                       // The type change is written first and must use the old name b, because the
                       // rename comes after it. With the two statements swapped, ALTER COLUMN b
                       // would find no such column.
                       D.Columns[1].Cells.Name = u"B2"_s;
                       D.Columns[1].Cells.Length = u"20"_s;
                   },
                   {u"ALTER TABLE s.t"_s, u"    ALTER COLUMN b                               TYPE character varying(20)"_s,
                    u";"_s, u"ALTER TABLE s.t RENAME COLUMN b TO \"B2\""_s, u";"_s}},
        TScriptCase{"NotNullAndDefault",
                   [](TTableDef &D) {
                       // Each change is an ALTER TABLE statement of its own, column by column. An
                       // emptied default becomes DROP DEFAULT, and a default where there was none
                       // becomes SET DEFAULT.
                       D.Columns[1].Cells.NotNull = true;
                       D.Columns[1].Cells.Default.clear();
                       D.Columns[2].Cells.Default = u"'z'"_s;
                   },
                   {u"ALTER TABLE s.t"_s, u"    ALTER COLUMN b                               SET NOT NULL"_s, u";"_s,
                    u"ALTER TABLE s.t"_s, u"    ALTER COLUMN b                               DROP DEFAULT "_s, u";"_s,
                    u"ALTER TABLE s.t"_s, u"    ALTER COLUMN c                               SET DEFAULT 'z'"_s, u";"_s}},
        TScriptCase{"ALongNewColumnNameIsStillFollowedByABlank",
                   [](TTableDef &D) {
                       // The blank row is overwritten and another is added behind it, as when a
                       // user types two new columns. The name has 38 characters, more than the
                       // padding, so the blank before the type has to be written regardless. Both
                       // columns go into one ALTER TABLE, parted by a comma.
                       D.Columns[3] = Col(u"a_new_column_whose_name_is_long_enough"_s, u"integer"_s, {}, false, true, u"0"_s);
                       D.Columns << Col(u"d"_s, u"text"_s);
                   },
                   {u"ALTER TABLE s.t"_s, u"ADD COLUMN a_new_column_whose_name_is_long_enough integer DEFAULT 0 NOT NULL,"_s,
                    u"ADD COLUMN d                              text"_s, u";"_s}},
        TScriptCase{"KeyChangeDropsAndAddsTheKeyUnderItsName",
                   [](TTableDef &D) { D.Columns[1].Cells.Key = D.Columns[1].Cells.NotNull = true; },
                   {u"ALTER TABLE s.t DROP CONSTRAINT t_pkey"_s, u";"_s, u"ALTER TABLE s.t"_s,
                    u"    ALTER COLUMN b                               SET NOT NULL"_s, u";"_s,
                    u"ALTER TABLE s.t ADD CONSTRAINT t_pkey"_s, u"PRIMARY KEY (a, b)"_s, u";"_s}},
        TScriptCase{"ANewLengthKeepsTheColumnsCollation",
                   [](TTableDef &D) {
                       // A type change without a COLLATE clause sets the column back to the
                       // default collation of its type. The script therefore repeats the
                       // collation, although the user changed nothing but the length.
                       D.Columns[1].Extras.Collation = u"pg_catalog.\"C\""_s;
                       D.Columns[1].Cells.Length = u"30"_s;
                   },
                   {u"ALTER TABLE s.t"_s,
                    u"    ALTER COLUMN b                               TYPE character varying(30) COLLATE pg_catalog.\"C\""_s,
                    u";"_s}},
        TScriptCase{"AnEmptiedGenerationExpressionIsDropped",
                   [](TTableDef &D) {
                       // The saved default was the generation expression and the cell is now
                       // empty. PostgreSQL rejects DROP DEFAULT on a generated column, so the
                       // change has to become DROP EXPRESSION.
                       D.Columns[2].Extras.Generated = 's';
                       D.Columns[2].Saved.Default = u"upper(b)"_s;
                   },
                   {u"ALTER TABLE s.t"_s, u"    ALTER COLUMN c                               DROP EXPRESSION"_s, u";"_s}}),
    CaseName);

TEST_F(TableDDL, KeysApartLeaveTheChecksInTheCreateAndComeAfterItKeysBeforeForeignKeys)
{
    TTableDef D = Loaded();
    D.Recreate = true;
    // Splits the result in two: the CREATE in Lines keeps only the check, and the keys go to
    // D.ApartKeys as ALTER TABLE statements, so that rows can be loaded between them.
    D.KeysApart = true;
    D.Columns = {D.Columns[0]};
    // The foreign key stands ahead of the unique and exclusion constraints in the list but must be
    // written last. A foreign key can only refer to columns that already have a unique or primary
    // key, and this one refers to the table itself.
    D.Constraints << TTableConstraint{u"fk"_s, u"FOREIGN KEY"_s, u"(a) REFERENCES s.t(a)"_s, u"s"_s, {}}
                  << TTableConstraint{u"u1"_s, u"UNIQUE"_s, u"(a) DEFERRABLE"_s, {}, {}}
                  << TTableConstraint{u"ex"_s, u"EXCLUDE"_s, u"gist (a WITH =)"_s, u"s"_s, {}}
                  << TTableConstraint{u"ck"_s, u"CHECK"_s, u"(a IS NOT NULL)"_s, {}, {}};
    QStringList Lines;
    GetCreateScript(D, Lines);
    EXPECT_EQ(Text(Lines), Text({u"CREATE TABLE s.t"_s, u"("_s, u"    a                               integer NOT NULL,"_s,
                                 u"    CONSTRAINT ck CHECK ( (a IS NOT NULL) ) "_s, u")"_s, u";"_s}));
    EXPECT_EQ(Text(D.ApartKeys), Text({u"ALTER TABLE s.t ADD CONSTRAINT t_pkey PRIMARY KEY (a)"_s, u";"_s,
                                       u"ALTER TABLE s.t ADD CONSTRAINT u1 UNIQUE (a) DEFERRABLE"_s, u";"_s,
                                       u"ALTER TABLE s.t ADD CONSTRAINT ex EXCLUDE USING gist (a WITH =)"_s, u";"_s,
                                       u"ALTER TABLE s.t ADD CONSTRAINT fk FOREIGN KEY (a) REFERENCES s.t(a)"_s, u";"_s}));
    // The key list is noted in the definition even though the key itself was moved out of the
    // CREATE.
    EXPECT_EQ(D.PKCol, u"(a)"_s);
}

// A policy that reads another object is left out of its table's script in a run over
// several objects, which writes it once every object is there; one that reads nothing
// but its table stays, and a table's script alone keeps both.
TEST_F(TableDDL, ARunLeavesOutOnlyThePoliciesThatReadAnotherObject)
{
    // An empty role list is written as TO PUBLIC and the command '*' as FOR ALL. With no check
    // expression there is no WITH CHECK part.
    const QStringList own = {u"CREATE POLICY own ON s.t"_s, u"FOR ALL"_s, u"TO PUBLIC"_s, u"USING ("_s,
                             u"(a > 0)"_s, u")"_s, u";"_s};
    // The command 'w' is written as FOR UPDATE. The policy's name ends in a quote character, which
    // is doubled inside the quoted name.
    const QStringList reads = {u"CREATE POLICY \"reads\"\"\" ON s.t"_s, u"FOR UPDATE"_s, u"TO PUBLIC"_s,
                               u"USING ("_s, u"true"_s, u")"_s, u"WITH CHECK ("_s,
                               u"(a IN ( SELECT v.y FROM s.v))"_s, u")"_s, u";"_s};
    const struct {
        const char *What;
        bool Run;
        QStringList Expected;
    } cases[] = {
        {"the table's script alone", false, own + reads},
        {"a run over several objects", true, own},
    };
    for (const auto &c : cases) {
        TTableDef D = Loaded();
        // This flag marks a run over several objects. The function is then expected to skip
        // policies whose last field is true, here the one that reads the view s.v, since that view
        // may not have been created yet when the table's script runs.
        D.ForeignKeysApart = c.Run;
        D.Attached.Policies = {
            {u"own"_s, false, u"*"_s, true, {}, u"(a > 0)"_s, {}, false},
            {u"reads\""_s, false, u"w"_s, true, {}, u"true"_s, u"(a IN ( SELECT v.y FROM s.v))"_s, true}};
        QStringList Lines;
        AfterRowsScript(D, Lines);
        EXPECT_EQ(Text(Lines), Text(c.Expected)) << c.What;
    }
}

TEST_F(TableDDL, DropScriptClearsThePrimaryKeyList)
{
    TTableDef D = Loaded();
    // Needs quoting because of the capitals, the blank and the quotes, and each quote inside is
    // doubled.
    D.Name = u"My \"T\""_s;
    D.PKCol = u"(a)"_s;
    QStringList Lines;
    // The last argument adds CASCADE. Both calls go into the same list, so the expected text also
    // shows that the second call appends and does not replace.
    GetDropScript(D, Lines, true);
    GetDropScript(D, Lines, false);
    EXPECT_EQ(Text(Lines), u"DROP TABLE s.\"My \"\"T\"\"\" CASCADE\n;\nDROP TABLE s.\"My \"\"T\"\"\"\n;"_s);
    // A dropped table has no key any more, so a list left in PKCol would describe something that
    // is gone.
    EXPECT_TRUE(D.PKCol.isEmpty());
}

TEST_F(TableDDL, HasCheckedKeyColumnReadsTheFirstListOnly)
{
    TTableDef D;
    // Columns a and "B, c" are ticked as key columns and x is not. The comma inside the second
    // name makes a plain split at commas give the wrong answer.
    D.Columns = {Col(u"a"_s, u"integer"_s, {}, true), Col(u"B, c"_s, u"integer"_s, {}, true), Col(u"x"_s, u"integer"_s)};
    // Only the names inside the first pair of parentheses count. "(x) INCLUDE (a)" is false
    // because a stands in the second list, where it is carried along and not a key. "(b)" is false
    // because no column has that name, and an empty list is false as well.
    const struct {
        const char *List;
        bool Expected;
    } Cases[] = {
        {"(a)", true},
        {"(\"B, c\")", true},
        {"(x, y)", false},
        {"(x) INCLUDE (a)", false},
        {"(b)", false},
        {"", false},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(HasCheckedKeyColumn(D, QString::fromUtf8(C.List)), C.Expected) << C.List;
}

TEST_F(TableDDL, ColumnTypeText)
{
    // The length goes ahead of the brackets, and the number of dimensions decides how many pairs
    // follow. A type with a precision in the middle, such as timestamp(3) without time zone,
    // passes through whole. My.Type is quoted part by part around the dot, while a name already in
    // quotes is not quoted again.
    const struct {
        const char *Type;
        const char *Length;
        int Dims;
        const char *Expected;
    } Cases[] = {
        {"numeric[]", "10,2", 1, "numeric(10,2)[]"},
        {"character varying", "20", 0, "character varying(20)"},
        {"timestamp(3) without time zone", "", 0, "timestamp(3) without time zone"},
        {"integer[]", "", 3, "integer[][][]"},
        {"ref.\"Pos Int\"", "", 0, "ref.\"Pos Int\""},
        {"My.Type", "", 0, "\"My\".\"Type\""},
    };
    for (const auto &C : Cases) {
        TTableColumnCells Cells;
        Cells.Type = QString::fromUtf8(C.Type);
        Cells.Length = QString::fromUtf8(C.Length);
        TTableColumnExtras X;
        X.ArrayDims = C.Dims;
        EXPECT_EQ(ColumnTypeText(Cells, X), QString::fromUtf8(C.Expected)) << C.Type;
    }
}

// ---- On the server -------------------------------------------------------------------------

class TableDDLDb : public dbtest::DbTest, PlainNames {
protected:
    // Runs once, so all tests of the suite share this database and what earlier ones left in it.
    // Tables added by a test need names that no other test uses, in src as well as in dst.
    static void SetUpTestSuite()
    {
        createDatabase(u"tst_tableddl"_s);
        // The table gathers what is hard to write back: quoted and non-Latin names, a name of 63
        // characters (the longest PostgreSQL keeps), arrays, a domain, and an identity and a
        // generated column. The first row has a quote, a backslash and a NULL inside an array. The
        // second leaves most columns null, yet keeps a parent so that one_set holds.
        ASSERT_TRUE(s_fresh->exec(uR"(
            CREATE SCHEMA ref; CREATE SCHEMA src; CREATE SCHEMA dst;
            CREATE DOMAIN ref."Pos Int" AS integer CHECK (VALUE > 0);
            CREATE TABLE ref.parent (id integer PRIMARY KEY);
            INSERT INTO ref.parent VALUES (1), (2);
            CREATE TABLE src."Fixture" (
                id integer GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 5) PRIMARY KEY,
                "名前" text COLLATE "C" NOT NULL UNIQUE,
                "a""q" varchar(20) DEFAULT 'x',
                parent integer REFERENCES ref.parent (id) ON DELETE CASCADE,
                at timestamp(3) DEFAULT '2020-01-01 00:00:00',
                amounts numeric(10,2)[],
                grid integer[][],
                pos ref."Pos Int",
                twice bigint GENERATED ALWAYS AS (id * 2) STORED,
                during tsrange,
                abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabc integer,
                CONSTRAINT one_set CHECK (parent IS NOT NULL OR "a""q" IS NOT NULL),
                CONSTRAINT positive CHECK (parent > 0) NO INHERIT,
                CONSTRAINT no_overlap EXCLUDE USING gist (during WITH &&),
                UNIQUE ("a""q", parent) DEFERRABLE INITIALLY DEFERRED);
            COMMENT ON TABLE src."Fixture" IS 'the fixture''s table';
            COMMENT ON COLUMN src."Fixture"."名前" IS '名前の列';
            CREATE INDEX fixture_at ON src."Fixture" (at DESC);
            INSERT INTO src."Fixture" ("名前", "a""q", parent, at, amounts, grid, pos, during) VALUES
              ('一', 'it''s \ here', 1, '2024-02-29 13:14:15.123', '{1.25,NULL,-3}', '{{1,2},{3,4}}', 7, '[2020-01-01,2020-02-01)'),
              ('二', NULL, 2, NULL, '{}', NULL, NULL, NULL);
        )"_s));
    }

    // What a column and constraint are, as the catalogs say.
    QString Fingerprint(const QString &Schema)
    {
        // Builds one text from the definitions alone, so two schemas can be compared directly.
        // Constraints are sorted by definition and their names are left out, since those may
        // differ. concat_ws skips nulls, so a column without a default still gives a line, but the
        // parts joined with || would turn the whole text null if the table had no comment.
        return s_fresh->scalar(
            u"SELECT string_agg(concat_ws('|', A.attname, format_type(A.atttypid, A.atttypmod), A.attnotnull, "
            "pg_get_expr(D.adbin, D.adrelid), A.attidentity, A.attgenerated, CO.collname, A.attndims, "
            "col_description(C.oid, A.attnum)), E'\\n' ORDER BY A.attnum) "
            "|| E'\\n' || (SELECT string_agg(pg_get_constraintdef(K.oid), E'\\n' ORDER BY pg_get_constraintdef(K.oid)) FROM pg_constraint K WHERE K.conrelid = C.oid) "
            "|| E'\\n' || obj_description(C.oid, 'pg_class') "
            "FROM pg_class C JOIN pg_attribute A ON A.attrelid = C.oid AND A.attnum > 0 AND NOT A.attisdropped "
            "LEFT JOIN pg_attrdef D ON D.adrelid = C.oid AND D.adnum = A.attnum "
            "LEFT JOIN pg_collation CO ON CO.oid = A.attcollation "
            "WHERE C.oid = ('"_s + Schema + u".\"Fixture\"')::regclass GROUP BY C.oid"_s);
    }
    QString Rows(const QString &Schema)
    {
        // Sorting by id makes the hash independent of the order in which the rows are stored.
        // Casting the whole row to text covers every column, including the generated one.
        return s_fresh->scalar(u"SELECT md5(string_agg(t::text, '|' ORDER BY id)) FROM "_s + Schema + u".\"Fixture\" t"_s);
    }
};

TEST_F(TableDDLDb, ScriptReplayedIntoAnotherSchemaGivesTheSameTableAndRows)
{
    // The options are global, so the current values are put aside here and brought back when the
    // test ends. The other tests that change them do the same.
    const testsupport::ScopedValue<TScriptOption> Saved(ScriptOption, ScriptOption);
    ScriptOption.Owner = 2;   // no schema prefix: the script lands where search_path says
    ScriptOption.Insert = true;
    // With 0 the INSERT statements follow in the same stream as the DDL; with 1 they go to a data
    // file for each table.
    ScriptOption.InsertMode = 0;
    ScriptOption.Index = true;

    TTableDef D = ReadTableDef(db, u"src"_s, u"Fixture"_s);
    // A table that was not found comes back with an empty name, so this stops the test before an
    // empty definition is scripted.
    ASSERT_EQ(D.Name, u"Fixture"_s);
    // The definition has its own copy of the setting and does not look at the global one by
    // itself, as the other script tests show by copying it too.
    D.ScriptOwner = ScriptOption.Owner;
    QBuffer Stream;
    Stream.open(QIODevice::WriteOnly);
    QStringList Indexes;
    // The callback stands in for the index editor. It is called for fixture_at only, because the
    // indexes behind the keys and the exclusion constraint come with their constraints.
    WriteTableScript(D, db, Stream, true, true, [&](const TTableIndex &Index) {
        Indexes << Index.Name;
        // The exception must not leave WriteTableScript or spoil the rest of the script. The copy
        // therefore has no fixture_at index, which does not disturb the comparison, as Fingerprint
        // reads no plain indexes.
        throw std::runtime_error("an index script that fails is passed over");
    });
    EXPECT_EQ(Indexes, QStringList{u"fixture_at"_s});
    const QString Script = DecodeText(Stream.data(), TTextEncoding::UTF16LE);
    // Shows two things at once: the name has no schema in front of it, and lines in a stream end
    // in CR LF, unlike the string lists of the tests above.
    EXPECT_TRUE(Script.startsWith(u"CREATE TABLE \"Fixture\"\r\n(\r\n"_s)) << qPrintable(Script);

    ASSERT_TRUE(s_fresh->exec(u"SET search_path = dst; "_s + Script)) << qPrintable(Script);
    const QString Source = Fingerprint(u"src"_s);
    // Without this check two failed queries would both give an empty text and compare as equal.
    ASSERT_FALSE(Source.isEmpty());
    EXPECT_EQ(Fingerprint(u"dst"_s), Source);
    EXPECT_EQ(Rows(u"dst"_s), Rows(u"src"_s));
    // The identity continues as the source's was declared.
    EXPECT_EQ(s_fresh->scalar(u"SELECT seqstart || ',' || seqincrement FROM pg_sequence "
                              "WHERE seqrelid = pg_get_serial_sequence('dst.\"Fixture\"', 'id')::regclass"_s),
              u"10,5"_s);
}

TEST_F(TableDDLDb, TablesReadTogetherComeInTheOrderAskedWithAMissingOneEmpty)
{
    ASSERT_TRUE(s_fresh->exec(u"CREATE TABLE src.\"b\"\"q\" (x integer CHECK (x IS NOT NULL)); CREATE TABLE src.a (y text)"_s));
    // The list asks for a missing table between two that exist, and one name contains a quote, so
    // both the matching by name and the quoting in the query are put to the test.
    const QList<TTableDef> Defs = ReadTableDefs(db, u"src"_s, {u"a"_s, u"missing"_s, u"b\"q"_s});
    ASSERT_EQ(Defs.size(), 3);
    EXPECT_EQ(Defs[0].Name, u"a"_s);
    // The missing table keeps its place in the result, so callers can pair the answers with the
    // names they asked for by index.
    EXPECT_TRUE(Defs[1].Name.isEmpty());
    EXPECT_EQ(Defs[2].Name, u"b\"q"_s);
    // A definition read from the server has just its real columns. The blank last row of the form
    // is not part of it.
    ASSERT_EQ(Defs[2].Columns.size(), 1);
    EXPECT_EQ(Defs[2].Columns[0].Cells.Name, u"x"_s);
    EXPECT_EQ(Defs[0].Columns[0].Cells.Type, u"text"_s);
    // A check whose expression holds NOT NULL is a constraint like any other.
    ASSERT_EQ(Defs[2].Constraints.size(), 1);
    EXPECT_EQ(Defs[2].Constraints[0].Kind, u"CHECK"_s);
    // The server reports CHECK ((x IS NOT NULL)). The parameter is that text without the word and
    // the outer parentheses, which the script adds back when it writes the constraint.
    EXPECT_EQ(Defs[2].Constraints[0].Parameter, u"(x IS NOT NULL)"_s);
}

TEST_F(TableDDLDb, PartitionedTablesAndPartitionsReplayIntoAnotherSchema)
{
    ASSERT_TRUE(s_fresh->exec(u"CREATE TABLE src.pt (a integer, b text) PARTITION BY LIST (b); "
                              "CREATE TABLE src.pt_x PARTITION OF src.pt FOR VALUES IN ('x', 'y'); "
                              "CREATE TABLE src.pt_d PARTITION OF src.pt DEFAULT"_s));
    const testsupport::ScopedValue<TScriptOption> Saved(ScriptOption, ScriptOption);
    ScriptOption.Owner = 2;
    QString Script;
    // The parent is asked for first on purpose. Each partition's script ends in an ATTACH
    // PARTITION that needs the parent to exist, and without schema prefixes both names resolve to
    // dst through the search path.
    for (TTableDef D : ReadTableDefs(db, u"src"_s, {u"pt"_s, u"pt_x"_s, u"pt_d"_s})) {
        D.ScriptOwner = ScriptOption.Owner;
        QStringList Lines;
        GetCreateScript(D, Lines);
        Script += Lines.join(u'\n') + u'\n';
    }
    ASSERT_TRUE(s_fresh->exec(u"SET search_path = dst; "_s + Script)) << qPrintable(Script);
    // The placeholder takes the schema. The names in the result carry no schema, so the texts for
    // src and dst can be the same, and sorting by name puts pt_d ahead of pt_x.
    const QString Partitions = u"SELECT pg_get_partkeydef('%1.pt'::regclass) || ' ' || string_agg(C.relname || ' ' || "
                               "pg_get_expr(C.relpartbound, C.oid), ', ' ORDER BY C.relname) FROM pg_inherits I "
                               "JOIN pg_class C ON C.oid = I.inhrelid WHERE I.inhparent = '%1.pt'::regclass"_s;
    EXPECT_EQ(s_fresh->scalar(Partitions.arg(u"dst"_s)), s_fresh->scalar(Partitions.arg(u"src"_s)));
    // The literal text backs up the comparison above, which would also hold if both queries came
    // back empty.
    EXPECT_EQ(s_fresh->scalar(Partitions.arg(u"dst"_s)), u"LIST (b) pt_d DEFAULT, pt_x FOR VALUES IN ('x', 'y')"_s);
}

TEST_F(TableDDLDb, CopyScriptCreatesTheTargetBesideTheSource)
{
    TTableDef D = ReadTableDef(db, u"src"_s, u"Fixture"_s);
    // The copy goes into the schema of its source. Index names are unique within a schema, so the
    // primary and unique keys could not be created there under their old names.
    D.CopySchema = u"src"_s;
    D.CopyTable = u"Copy"_s;
    D.ScriptOwner = 0;
    QStringList Lines;
    GetCreateScript(D, Lines);
    ASSERT_TRUE(s_fresh->exec(Lines.join(u'\n'))) << qPrintable(Lines.join(u'\n'));
    // Lists each constraint as name and type: f for foreign key, c for check, p for primary key
    // and u for unique. The exclusion constraint no_overlap is missing from the list, as copies
    // are written without it.
    EXPECT_EQ(s_fresh->scalar(u"SELECT string_agg(conname || ':' || contype::text, ',' ORDER BY conname) FROM pg_constraint "
                              "WHERE conrelid = 'src.\"Copy\"'::regclass"_s),
              u"Fixture_parent_fkey:f,one_set:c,pk_Copy:p,positive:c,uk_Copy1:u,uk_Copy2:u"_s);
    EXPECT_EQ(s_fresh->scalar(u"SELECT obj_description('src.\"Copy\"'::regclass, 'pg_class')"_s), u"the fixture's table"_s);
}

TEST_F(TableDDLDb, CopiedTableScriptWithItsRowsGoesToTheStreamOrTheDataFile)
{
    ASSERT_TRUE(s_fresh->exec(u"CREATE TABLE src.small (a integer PRIMARY KEY, b text); "
                              "INSERT INTO src.small VALUES (1, '表'), (2, NULL)"_s));
    const testsupport::ScopedValue<TScriptOption> Saved(ScriptOption, ScriptOption);
    ScriptOption.Owner = 0;
    ScriptOption.Insert = true;
    QTemporaryDir Dir;
    // The trailing slash is needed because the path is used as a plain prefix, to which
    // src/DATA/small.SQL is added.
    ScriptOption.Path = Dir.path() + u'/';
    const QString Ddl = u"CREATE TABLE dst.b\r\n(\r\n    a                               integer NOT NULL,\r\n"
                        "    b                               text,\r\n    CONSTRAINT pk_b PRIMARY KEY (a)\r\n)\r\n;\r\n"_s;
    // Text is quoted and written unescaped, a null becomes the bare word null, and every row is a
    // statement of its own. The target name appears here, although the rows are read from
    // src.small.
    const QString Rows = u"INSERT INTO dst.b VALUES(1,'表')\r\n;\r\nINSERT INTO dst.b VALUES(2,null)\r\n;\r\n"_s;
    const struct {
        const char *Name;
        int InsertMode;
        QString Stream;
        QString DataFile;
    } Cases[] = {
        {"same stream", 0, Ddl + Rows, {}},
        {"file per table", 1, Ddl, u"src/DATA/small.SQL"_s},
    };
    for (const auto &C : Cases) {
        ScriptOption.InsertMode = C.InsertMode;
        // Read afresh for every case, so that nothing written into the definition by the previous
        // case affects this one.
        TTableDef D = ReadTableDef(db, u"src"_s, u"small"_s);
        D.CopySchema = u"dst"_s;
        D.CopyTable = u"b"_s;
        D.ScriptOwner = ScriptOption.Owner;
        // A file stream is written in the file encoding (UTF-8 here), a memory one in UTF-16.
        QFile Out(Dir.filePath(u"out.sql"_s));
        // Both cases write to the same file name, so a longer script left from the first case has
        // to be cut off.
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The empty function in the last place means that no index scripts are asked for.
        WriteTableScript(D, db, Out, false, true, {});
        // Closing flushes the buffered text. Without it the file read back below could be
        // incomplete.
        Out.close();
        EXPECT_EQ(LoadTextFile(Out.fileName(), TTextEncoding::UTF8), C.Stream) << C.Name;
        if (!C.DataFile.isEmpty()) {
            EXPECT_EQ(LoadTextFile(Dir.filePath(C.DataFile), TTextEncoding::UTF8), Rows) << C.Name;
        }
        QBuffer Memory;
        Memory.open(QIODevice::WriteOnly);
        // The same definition is written a second time, so this also shows that writing a script
        // does not change what the next one says.
        WriteTableScript(D, db, Memory, true, true, {});
        EXPECT_EQ(DecodeText(Memory.data(), TTextEncoding::UTF16LE), C.Stream) << C.Name;
    }
}

TEST_F(TableDDLDb, AlterScriptRunsAndKeepsWhatTheGridDoesNotShow)
{
    ASSERT_TRUE(s_fresh->exec(u"CREATE TABLE src.alt (k integer PRIMARY KEY, v varchar(5) COLLATE \"C\", w text)"_s));
    TTableDef D = ReadTableDef(db, u"src"_s, u"alt"_s);
    // The definition comes from the server and the edits below change only its cells, so Saved
    // still holds what was read and the ALTER script has something to compare with.
    D.SourceMode = smShow;
    ASSERT_EQ(D.Columns.size(), 3);
    // Length and name change together on a column with its own collation. The script must alter v
    // before renaming it and repeat the collation C, which the grid does not show.
    D.Columns[1].Cells.Length = u"50"_s;
    D.Columns[1].Cells.Name = u"Value"_s;
    // Adding w to the key means dropping the old primary key on k and creating one on both
    // columns.
    D.Columns[2].Cells.Key = D.Columns[2].Cells.NotNull = true;
    // Has a blank in its name, a default and a comment. The comment is a statement of its own and
    // can only run once the column exists.
    D.Columns << Col(u"added column with a name that is long"_s, u"integer"_s, {}, false, false, u"7"_s, u"新しい"_s);
    D.Comment = u"changed"_s;
    QStringList Lines;
    GetAlterScript(D, Lines);
    ASSERT_TRUE(s_fresh->exec(Lines.join(u'\n'))) << qPrintable(Lines.join(u'\n'));
    // Sorting by attribute number shows that the existing columns were changed in place: Value is
    // still second, and the new column comes last.
    EXPECT_EQ(s_fresh->scalar(u"SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod) || ' ' || "
                              "coalesce(C.collname, '-') || ' ' || coalesce(col_description(attrelid, attnum), '-'), ',' ORDER BY attnum) "
                              "FROM pg_attribute A LEFT JOIN pg_collation C ON C.oid = A.attcollation "
                              "WHERE attrelid = 'src.alt'::regclass AND attnum > 0"_s),
              u"k integer - -,Value character varying(50) C -,w text default -,"
              "added column with a name that is long integer - 新しい"_s);
    EXPECT_EQ(s_fresh->scalar(u"SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = 'src.alt'::regclass"_s),
              u"PRIMARY KEY (k, w)"_s);
    // The script function leaves the new key list in the definition, so the form can go on working
    // with the key as it now stands.
    EXPECT_EQ(D.PKCol, u"(k, w)"_s);
}

// ---- With the storage page -----------------------------------------------------------------

// The smallest table editor around the storage page.
class StorageHost : public TktForm {
public:
    // Sets the object type to table, then fills the window with the storage page. The window is
    // never shown; the tests use only the page's controls and the texts made from them.
    explicit StorageHost(QObject *Owner) : TktForm(Owner, false)
    {
        SetObjType(otTable);
        Storage = new TfraStorage(this, this);
        (new QVBoxLayout(this))->addWidget(Storage);
    }
    // Not to be deleted by hand: the layout makes the page a child of the window, and Qt deletes
    // it together with the window.
    TfraStorage *Storage;
};

class TableDDLStorage : public DDLExecTest {
protected:
    // Held by pointer, and not as a plain member like in the tests above, because it must not be
    // set before the base class has finished its SetUp.
    std::unique_ptr<testsupport::ScopedValue<bool>> PlainNames;
    std::unique_ptr<StorageHost> Host;

    void SetUp() override
    {
        DDLExecTest::SetUp();
        // After the frame has read its settings.
        PlainNames = std::make_unique<testsupport::ScopedValue<bool>>(Option.UseLowerName, false);
    }
    void TearDown() override
    {
        // The window was built on the base fixture's connection, so it has to go before the base
        // class takes that down. The option is put back after the window, the reverse of the order
        // in which they were set up.
        Host.reset();
        PlainNames.reset();
        DDLExecTest::TearDown();
    }
    // Makes the page load the table first and then ties it to a definition read from the server.
    // D.Storage is a plain pointer into Host, so the definition is usable only until the next Open
    // or the end of the test.
    TTableDef Open(const QString &Name)
    {
        Host = std::make_unique<StorageHost>(conn);
        Host->Storage->Init(u"s1"_s, Name);
        Host->Storage->ShowDefine();
        TTableDef D = ReadTableDef(*conn->MainConnection(), u"s1"_s, Name);
        D.SourceMode = smShow;
        D.Storage = Host->Storage;
        return D;
    }
};

TEST_F(TableDDLStorage, AColumnAddedWhileTheLoggedFlagChangesIsOneAlterWithTwoActions)
{
    // The schema is dropped and made again so that the test does not depend on what an earlier
    // test or run left behind.
    ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS s1 CASCADE; CREATE SCHEMA s1; "
                         "CREATE UNLOGGED TABLE s1.u (a integer) WITH (fillfactor = 70)"_s));
    TTableDef D = Open(u"u"_s);
    // The table was created UNLOGGED, so ticking the box is a change and gives SET LOGGED. The
    // fill factor is not touched and must not show up in the script.
    Host->Storage->chkLog->setChecked(true);
    D.Columns.insert(D.Columns.size(), Col(u"b"_s, u"text"_s));
    QStringList Lines;
    GetAlterScript(D, Lines);
    // The column comes from the definition and SET LOGGED from the page, yet both must join one
    // statement with a comma between them. The expected text would not match if either side
    // started an ALTER TABLE of its own.
    EXPECT_EQ(Text(Lines), u"ALTER TABLE s1.u\nADD COLUMN b                              text,\nSET LOGGED\n;"_s);
    ASSERT_TRUE(db->exec(Lines.join(u'\n')));
    // The letter p means a permanent, logged table. The storage option is read back as well, to
    // show that the ALTER left it alone.
    EXPECT_EQ(db->scalar(u"SELECT relpersistence::text || ' ' || array_to_string(reloptions, ',') || ' ' || "
                         "(SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = C.oid AND attnum > 0) "
                         "FROM pg_class C WHERE oid = 's1.u'::regclass"_s),
              u"p fillfactor=70 a,b"_s);
}

TEST_F(TableDDLStorage, CreateScriptCarriesTheStorageClauses)
{
    ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS s1 CASCADE; CREATE SCHEMA s1; "
                         "CREATE UNLOGGED TABLE s1.u (a integer PRIMARY KEY) WITH (autovacuum_enabled = on, autovacuum_vacuum_threshold = 50)"_s));
    TTableDef D = Open(u"u"_s);
    // The logged state is taken from the page's checkbox, turned round, because the box says
    // logged and the definition says unlogged.
    D.Unlogged = !Host->Storage->chkLog->isChecked();
    D.Recreate = true;
    QStringList Lines;
    GetCreateScript(D, Lines);
    // The table is dropped first, since the script creates it again under the same name. The check
    // below then reads only what the script produced.
    ASSERT_TRUE(db->exec(u"DROP TABLE s1.u; "_s + Lines.join(u'\n'))) << qPrintable(Lines.join(u'\n'));
    // The options are sorted because the script may write them in another order. The value given
    // as on comes back as true, the form in which the page writes it.
    EXPECT_EQ(db->scalar(u"SELECT relpersistence::text || ' ' || (SELECT string_agg(o, ',' ORDER BY o) FROM unnest(reloptions) o) FROM pg_class "
                         "WHERE oid = 's1.u'::regclass"_s),
              u"u autovacuum_enabled=true,autovacuum_vacuum_threshold=50"_s);
    EXPECT_EQ(db->scalar(u"SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = 's1.u'::regclass"_s),
              u"PRIMARY KEY (a)"_s);
}

TEST_F(TableDDLStorage, ARecreatedTableKeepsItsKeysWithTheConstraintEditorsStorageText)
{
    ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS s1 CASCADE; CREATE SCHEMA s1; "
                         "CREATE TABLE s1.k (a integer, b text, c text, CONSTRAINT k_pkey PRIMARY KEY (a) INCLUDE (b), "
                         "CONSTRAINT k_c UNIQUE (c) WITH (fillfactor = 80) DEFERRABLE INITIALLY DEFERRED)"_s));
    // Read once before the table is dropped and once after the script has run, so the same query
    // gives both sides of the comparison.
    const QString Definitions = u"SELECT string_agg(conname || ' ' || pg_get_constraintdef(oid), ', ' ORDER BY conname) "
                                "FROM pg_constraint WHERE conrelid = 's1.k'::regclass"_s;
    const QString Before = db->scalar(Definitions);
    TTableDef D = Open(u"k"_s);
    D.Recreate = true;
    D.ShowStorageSource = true;
    // Uses the constraint editor's own function in place of the made-up texts of the exact-line
    // cases. It reaches the window through this fixture, so Host must be alive while the script is
    // being made.
    D.GetStorageScript = [this](const QString &Name, QStringList &S) {
        TfrmConst::GetStorageScript(Host.get(), u"s1"_s, Name, u"k"_s, S);
    };
    QStringList Lines;
    GetCreateScript(D, Lines);
    const QString Script = Lines.join(u'\n');
    // pg_get_constraintdef does not print index options such as fillfactor, so the comparison
    // below would not notice a lost clause. That is why the script text is searched for it.
    EXPECT_TRUE(Script.contains(u"USING INDEX"_s)) << qPrintable(Script);
    ASSERT_TRUE(db->exec(u"DROP TABLE s1.k; "_s + Script)) << qPrintable(Script);
    EXPECT_EQ(db->scalar(Definitions), Before) << qPrintable(Script);
}

} // namespace

// ---- Script output run into an empty database ----------------------------------------------

namespace {

// A table's script as the object list's script output writes it, into an empty database
// whose search path puts look-alikes of every referenced object first: the tables come back
// as the server held them, and nothing in them binds to a look-alike.
class TableScriptRoundTrip : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // Roles belong to the whole server and not to one database, so the role may be there from
        // an earlier run and is created only if it is missing. Policies and the owner of one table
        // refer to it by name.
        ASSERT_TRUE(db->exec(u"DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tst_tableddl Reader') "
                             "THEN CREATE ROLE \"tst_tableddl Reader\"; END IF; END$$"_s));
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterRelationEditors();
    }
    // Every relation of schema public with what the server holds for it, names qualified.
    static QString Catalog(const testdb::FreshDatabase &Database)
    {
        // With only pg_catalog on the path, every other name is printed with its schema, so a
        // reference bound to a look-alike shows up as other.customer in place of public.customer.
        // Each line begins with its kind and the lines are sorted, so creation order does not
        // matter. The coalesce calls are essential: a null joined with || makes the whole line
        // null, and string_agg would silently leave it out.
        return Database.scalar(uR"sql(SET search_path = pg_catalog;
            WITH r AS (SELECT oid FROM pg_class WHERE relnamespace = 'public'::regnamespace AND relkind IN ('r', 'p'))
            SELECT string_agg(x, E'\n' ORDER BY x) FROM (
              SELECT 'rel ' || c.oid::regclass || ' ' || c.relkind::text || ' owner=' || pg_get_userbyid(c.relowner)
                  || ' rls=' || c.relrowsecurity || '/' || c.relforcerowsecurity
                  || ' of=' || coalesce(nullif(c.reloftype, 0)::regtype::text, '-')
                  || ' parents=' || coalesce((SELECT string_agg(i.inhparent::regclass::text, ',' ORDER BY i.inhseqno)
                                              FROM pg_inherits i WHERE i.inhrelid = c.oid), '')
                  || ' bound=' || coalesce(pg_get_expr(c.relpartbound, c.oid), '')
                  || ' c=' || coalesce(obj_description(c.oid, 'pg_class'), '') AS x
                FROM pg_class c WHERE c.oid IN (SELECT oid FROM r)
              UNION ALL
              SELECT 'col ' || a.attrelid::regclass || '.' || quote_ident(a.attname) || ' ' || format_type(a.atttypid, a.atttypmod)
                  || ' nn=' || a.attnotnull || ' def=' || coalesce(pg_get_expr(d.adbin, d.adrelid), '')
                  || ' id=' || a.attidentity::text || ' gen=' || a.attgenerated::text || ' local=' || a.attislocal
                  || ' inh=' || a.attinhcount || ' st=' || a.attstorage::text || ' cmp=' || a.attcompression::text
                  || ' coll=' || coalesce(nullif(a.attcollation, 0)::regcollation::text, '')
                  || ' c=' || coalesce(col_description(a.attrelid, a.attnum), '')
                FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
                WHERE a.attrelid IN (SELECT oid FROM r) AND a.attnum > 0 AND NOT a.attisdropped
              UNION ALL
              SELECT 'con ' || k.conrelid::regclass || '.' || quote_ident(k.conname) || ' ' || pg_get_constraintdef(k.oid)
                  || ' valid=' || k.convalidated || ' local=' || k.conislocal || ' inh=' || k.coninhcount
                  || ' c=' || coalesce(obj_description(k.oid, 'pg_constraint'), '')
                FROM pg_constraint k WHERE k.conrelid IN (SELECT oid FROM r)
              UNION ALL
              SELECT 'idx ' || x.indexrelid::regclass || ' on ' || x.indrelid::regclass
                  || ' parent=' || coalesce((SELECT i.inhparent::regclass::text FROM pg_inherits i WHERE i.inhrelid = x.indexrelid), '')
                  || ' c=' || coalesce(obj_description(x.indexrelid, 'pg_class'), '')
                FROM pg_index x WHERE x.indrelid IN (SELECT oid FROM r)
              UNION ALL
              SELECT 'pol ' || p.polrelid::regclass || '.' || quote_ident(p.polname) || ' ' || p.polcmd::text || ' ' || p.polpermissive
                  || ' ' || array_to_string(ARRAY(SELECT CASE o WHEN 0 THEN 'PUBLIC' ELSE pg_get_userbyid(o) END
                                                  FROM unnest(p.polroles) o ORDER BY 1), ',')
                  || ' using=' || coalesce(pg_get_expr(p.polqual, p.polrelid), '')
                  || ' check=' || coalesce(pg_get_expr(p.polwithcheck, p.polrelid), '')
                FROM pg_policy p WHERE p.polrelid IN (SELECT oid FROM r)
              UNION ALL
              SELECT 'seq ' || s.seqrelid::regclass || ' ' || format_type(s.seqtypid, NULL) || ' ' || s.seqstart || ' '
                  || s.seqincrement || ' ' || s.seqmin || ' ' || s.seqmax || ' ' || s.seqcache || ' ' || s.seqcycle
                  || ' owned=' || coalesce((SELECT d.refobjid::regclass || '.' || d.refobjsubid || d.deptype::text FROM pg_depend d
                                            WHERE d.classid = 'pg_class'::regclass AND d.objid = s.seqrelid
                                            AND d.refclassid = 'pg_class'::regclass AND d.deptype IN ('a', 'i')), '')
                FROM pg_sequence s JOIN pg_class c ON c.oid = s.seqrelid WHERE c.relnamespace = 'public'::regnamespace) q
        )sql"_s);
    }
    // The script output of each table of schema public, in the order given.
    QString Scripts(const QStringList &Tables)
    {
        // The scripts are joined in the order given, which is also the order they run in, so a
        // table must come after those it refers to or inherits from.
        QString Script;
        for (const QString &Name : Tables) {
            QBuffer Buffer;
            Buffer.open(QIODevice::WriteOnly);
            conn->OutputScript(otTable, u"public"_s, Name, Buffer, {}, {}, -1, {});
            // An empty script is reported with the table's name, but the loop goes on, so a single
            // run names all tables that gave nothing.
            EXPECT_FALSE(Buffer.data().isEmpty()) << Name.toStdString();
            Script += DecodeText(Buffer.data(), TTextEncoding::UTF16LE) + u"\r\n"_s;
        }
        return Script;
    }
};

QString Ident(const QString &Name)
{
    // Always quotes, whether needed or not, and doubles quotes inside: a"b becomes "a""b". The
    // copy is needed because replace changes the string it is called on.
    return u'"' + QString(Name).replace(u'"', u"\"\""_s) + u'"';
}

TEST_F(TableScriptRoundTrip, EveryTableComesBackWholeInAnEmptyDatabase)
{
    const testsupport::ScopedValue<TScriptOption> Saved(ScriptOption, ScriptOption);
    ScriptOption.Owner = 0;   // every name with its schema
    ScriptOption.Index = true;
    // With their rows, which constraints NOT VALID must not check.
    ScriptOption.Insert = true;
    // The rows matter for the table clauses, which holds e = -1 and f = 2 while nv demands e > 0
    // and nvref has only the id 1. NOT VALID spares rows that are already there but still checks
    // new ones, so the script can succeed only if it adds these constraints after the INSERT
    // statements.
    ScriptOption.InsertMode = 0;
    ScriptOption.OneScript = true;
    // Each referenced object has a look-alike of every twin name in the schema the search
    // path of the run reads first.
    QString Twins;
    // Collects one foreign key for each twin name in a single table, so each of those names is
    // also written as a reference and not only as the table's own name.
    QString Refs = u"CREATE TABLE refs (id int"_s;
    QStringList TwinTables;
    int n = 0;
    for (const testdb::TwinName &T : testdb::twinNames()) {
        // Both names of a pair become tables. IF NOT EXISTS is needed because a name may occur in
        // more than one pair.
        Twins += u"CREATE TABLE IF NOT EXISTS %1 (cid int PRIMARY KEY); CREATE TABLE IF NOT EXISTS %2 (cid int PRIMARY KEY);"_s
                     .arg(Ident(T.name), Ident(T.twin));
        // The number is filled in before the name, so a percent sign inside a name cannot be taken
        // for a placeholder.
        Refs += u", r%1 int REFERENCES %2 (cid)"_s.arg(++n).arg(Ident(T.name));
        for (const QString &Name : {T.name, T.twin})
            if (!TwinTables.contains(Name))
                TwinTables << Name;
    }
    Refs += u");"_s;
    // The look-alikes differ from the real objects in ways that show. other.twice returns 0 and
    // other.mood lacks the value 'b', so a wrong binding either makes the script fail or appears
    // in the catalog text.
    QString Decoys = u"CREATE SCHEMA other; CREATE TABLE other.customer (cid int PRIMARY KEY); "
                     "CREATE SEQUENCE other.t_id_seq; CREATE TYPE other.mood AS ENUM ('x'); "
                     "CREATE COLLATION other.mycoll FROM \"POSIX\"; "
                     "CREATE FUNCTION other.twice(int) RETURNS int IMMUTABLE LANGUAGE sql AS 'SELECT 0'; "
                     "CREATE TYPE other.person_type AS (name text); "_s;
    for (const QString &Name : TwinTables)
        Decoys += u"CREATE TABLE other.%1 (cid int PRIMARY KEY); "_s.arg(Ident(Name));
    // What the tables use of other kinds, made by those kinds' own scripts.
    const QString Kinds = u"CREATE TYPE public.mood AS ENUM ('a', 'b'); CREATE COLLATION public.mycoll FROM \"C\"; "
                          "CREATE FUNCTION public.twice(int) RETURNS int IMMUTABLE LANGUAGE sql AS 'SELECT $1 * 2'; "
                          "CREATE TYPE public.person_type AS (name text, age int); "_s;
    // Each fixture aims at something a script could lose or bind wrongly. The tables sw1 and sw2
    // use each other's default sequence name, so sequence names must be written out. The children
    // kid and kid2 have local and inherited columns that must stay apart, and parted_1 must get
    // its key, foreign key and index from its parent and not a second time.
    const struct {
        const char *What;
        QString Fixture;
        QStringList Tables;   // in the order their scripts run
    } Cases[] = {
        {"row-level security and policies",
         uR"sql(CREATE TABLE t_rls (id int, owner_name text);
            ALTER TABLE t_rls ENABLE ROW LEVEL SECURITY; ALTER TABLE t_rls FORCE ROW LEVEL SECURITY;
            CREATE POLICY own_rows ON t_rls USING (owner_name = current_user);
            CREATE POLICY "Mixed ins" ON t_rls AS RESTRICTIVE FOR INSERT TO "tst_tableddl Reader", PUBLIC WITH CHECK (id > 0);
            CREATE POLICY upd ON t_rls FOR UPDATE USING (id > 0) WITH CHECK (id < 100);
            CREATE TABLE plain_rls (a int); ALTER TABLE plain_rls ENABLE ROW LEVEL SECURITY;)sql"_s,
         {u"t_rls"_s, u"plain_rls"_s}},
        {"names of the logon schema, twin names among them",
         Twins + Refs + uR"sql(CREATE TABLE customer (cid int PRIMARY KEY);
            CREATE TABLE t (id serial, cid int REFERENCES customer (cid), m mood DEFAULT 'b'::mood,
              n text COLLATE mycoll, g int GENERATED ALWAYS AS (twice(cid)) STORED,
              CONSTRAINT t_twice CHECK (twice(cid) < 100));)sql"_s,
         TwinTables + QStringList{u"refs"_s, u"customer"_s, u"t"_s}},
        {"serial columns", uR"sql(CREATE TABLE s_tab (id serial PRIMARY KEY, big bigserial, v text);
            ALTER SEQUENCE s_tab_id_seq START 50 INCREMENT 3 CACHE 2 MAXVALUE 100000;)sql"_s,
         {u"s_tab"_s}},
        {"identity columns with their sequences' names",
         uR"sql(CREATE TABLE idt (a int GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME my_ident_seq START 100),
              b bigint GENERATED BY DEFAULT AS IDENTITY (SEQUENCE NAME "Other seq" INCREMENT 5 MAXVALUE 1000 CYCLE));
            CREATE TABLE sw1 (a int GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME sw2_a_seq));
            CREATE TABLE sw2 (a int GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME sw1_a_seq));)sql"_s,
         {u"idt"_s, u"sw1"_s, u"sw2"_s}},
        {"inheritance children",
         uR"sql(CREATE TABLE par (a int, b int GENERATED ALWAYS AS (a * 2) STORED, c int CHECK (c > 0), d text DEFAULT 'p');
            CREATE TABLE kid (e int, CONSTRAINT kid_e CHECK (e > 0)) INHERITS (par);
            ALTER TABLE kid ALTER COLUMN d SET DEFAULT 'k';
            CREATE TABLE kid2 (a int NOT NULL, f int) INHERITS (par);)sql"_s,
         {u"par"_s, u"kid"_s, u"kid2"_s}},
        {"typed tables, compression, storage, NOT VALID, bpchar, comments and the owner",
         uR"sql(CREATE TABLE people OF person_type (age WITH OPTIONS DEFAULT 0 NOT NULL, PRIMARY KEY (name));
            CREATE TABLE bare OF person_type;
            CREATE TABLE nvref (id int PRIMARY KEY);
            CREATE TABLE clauses (a text COMPRESSION lz4, b text, c bpchar, d character(3), e int NOT NULL, f int);
            ALTER TABLE clauses ALTER COLUMN b SET STORAGE EXTERNAL;
            INSERT INTO nvref VALUES (1); INSERT INTO clauses VALUES ('a', 'b', 'c', 'd', -1, 2);
            ALTER TABLE clauses ADD CONSTRAINT nv CHECK (e > 0) NOT VALID;
            ALTER TABLE clauses ADD CONSTRAINT nvfk FOREIGN KEY (f) REFERENCES nvref (id) NOT VALID;
            ALTER TABLE clauses ADD CONSTRAINT clauses_pk PRIMARY KEY (e);
            COMMENT ON CONSTRAINT clauses_pk ON clauses IS '主キー';
            COMMENT ON INDEX clauses_pk IS 'its index';
            COMMENT ON CONSTRAINT nv ON clauses IS 'not yet';
            ALTER TABLE clauses OWNER TO "tst_tableddl Reader";)sql"_s,
         {u"people"_s, u"bare"_s, u"nvref"_s, u"clauses"_s}},
        {"a partitioned table's cloned keys and indexes",
         uR"sql(CREATE TABLE pref (id int PRIMARY KEY);
            CREATE TABLE parted (a int, r int REFERENCES pref (id), PRIMARY KEY (a)) PARTITION BY RANGE (a);
            CREATE TABLE parted_1 PARTITION OF parted FOR VALUES FROM (0) TO (10);
            CREATE INDEX parted_r ON parted (r);)sql"_s,
         {u"pref"_s, u"parted"_s, u"parted_1"_s}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        // The source schema is emptied for each case, and the fixtures name their tables without a
        // schema, so a table of the same name from an earlier case cannot get in the way.
        ASSERT_TRUE(db->exec(u"DROP SCHEMA public CASCADE; CREATE SCHEMA public; "_s + Kinds + C.Fixture));
        const QString Script = Scripts(C.Tables);
        // Made inside the loop, so every case starts with a target that holds no tables of the
        // previous one.
        testdb::FreshDatabase Target(u"tst_tableddl_target"_s);
        ASSERT_TRUE(Target.exec(Decoys + Kinds));
        // The schema with the look-alikes comes first, so a name written without its schema
        // resolves to the wrong object there, and a table created without one lands in other and
        // is missing from the comparison.
        if (!Target.exec(u"SET search_path = other, public;\n"_s + Script)) {
            // The failure is recorded and the loop moves on, so one script that does not run does
            // not hide the results of the remaining cases.
            ADD_FAILURE() << Script.toStdString();
            continue;
        }
        const QString Source = Catalog(*db);
        // An empty text from the source would make the comparison below meaningless, since a
        // target without tables gives an empty text too.
        ASSERT_FALSE(Source.isEmpty());
        EXPECT_EQ(Catalog(Target), Source) << Script.toStdString();
    }
}

} // namespace
