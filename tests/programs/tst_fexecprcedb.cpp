// The run window on a scripted Advanced Server: a package's members in the chooser (its
// variables left out), a member's arguments read by its key, and every program called as
// one SELECT, with the statements as the server receives them.
#include "connection/advancedserver.h"
#include "support/qtprint.h"

#include "controls/ktcomctrls.h"
#include "programs/fexecprc.h"
#include "platform/db/dbquery.h"

#include <QComboBox>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

// Scripts the catalogue replies that the run window needs for a package with two members, then
// drives the window through them. The member list fills the chooser, the chosen member's key
// fetches its arguments, and the type lookups turn the type numbers into names. The test then
// types an argument, builds the call and, for the first member, runs it.
class ExecProcPackage : public AdvancedServer {
protected:
    void SetUp() override
    {
        AdvancedServer::SetUp();
        script(kEdb14, 140005);
        server->OnMatch(u"^SELECT ele\\.eltname , ele\\.eltdatatype::VARCHAR , ele\\.argtypes::VARCHAR FROM .* "
                        "WHERE 0 = 0 AND eltclass <> 'V' AND pkgname = :PKG_NAME AND nsp\\.nspname = :SCHEMA_NAME ORDER BY 1$"_s)
            .Columns({u"eltname"_s, u"eltdatatype"_s, u"argtypes"_s})
            .Rows({{u"add_one"_s, u"23"_s, u"23"_s}, {u"log_it"_s, u"2278"_s, u"25"_s}});
        // The last parameter is the member's key: result type, comma, argument types. For add_one,
        // 23 and 23 give "23,23", the same string the chooser keeps as item data.
        server->OnMatch(u"\"edb_pkg_prc\"\\.eltname = :SUB_PROGRAM_NAME"_s)
            .WithParams({u"s"_s, u"pkg"_s, u"add_one"_s, u"23,23"_s})
            .Columns({u"nspname"_s, u"pkgname"_s, u"eltclass"_s, u"eltdatatype"_s, u"argtypes"_s, u"proargmodes"_s,
                      u"proargnames"_s})
            .Row({u"s"_s, u"pkg"_s, u"F"_s, u"23"_s, u"23"_s, QString(), u"n"_s});
        // Here the key is "2278,25": a void result and one text argument.
        server->OnMatch(u"\"edb_pkg_prc\"\\.eltname = :SUB_PROGRAM_NAME"_s)
            .WithParams({u"s"_s, u"pkg"_s, u"log_it"_s, u"2278,25"_s})
            .Columns({u"nspname"_s, u"pkgname"_s, u"eltclass"_s, u"eltdatatype"_s, u"argtypes"_s, u"proargmodes"_s,
                      u"proargnames"_s})
            .Row({u"s"_s, u"pkg"_s, u"P"_s, u"2278"_s, u"25"_s, QString(), u"msg"_s});
        server->OnMatch(u"FROM pg_type AS TypM"_s).WithParams({u"23"_s}).Columns({u"TypNm"_s, u"ArrayFlg:int4"_s}).Row({u"int4"_s, u"0"_s});
        server->OnMatch(u"FROM pg_type AS TypM"_s).WithParams({u"25"_s}).Columns({u"TypNm"_s, u"ArrayFlg:int4"_s}).Row({u"text"_s, u"0"_s});
        server->OnMatch(u"FROM pg_type AS TypM"_s).WithParams({u"2278"_s}).Columns({u"TypNm"_s, u"ArrayFlg:int4"_s}).Row({u"void"_s, u"0"_s});
        // Columns without a row, so this lookup finds no attributes.
        server->OnMatch(u"LEFT JOIN pg_attribute AS Att"_s).Columns({u"attnum"_s, u"attname"_s, u"atttypid"_s, u"TypKind"_s});
    }
};

TEST_F(ExecProcPackage, MembersArgumentsAndTheCall)
{
    TfrmObject *conn = logon();
    ASSERT_NE(conn, nullptr);
    TfrmExecProc *w = TfrmExecProc::Create(conn, u"s"_s, u"pkg"_s, otPackageBody, -1, true);
    ASSERT_NE(w, nullptr);
    // Opened with otPackageBody, the window works as otPackage.
    EXPECT_EQ(w->FObjType, otPackage);
    EXPECT_FALSE(w->pnlSubProgram->isHidden());
    ASSERT_EQ(w->cmbSubProgram->count(), 2);
    EXPECT_EQ(w->cmbSubProgram->itemText(0), u"add_one"_s);
    EXPECT_EQ(w->cmbSubProgram->itemData(0).toString(), u"23,23"_s);
    EXPECT_EQ(w->FSubObjType, otFunction);
    // One argument, but two rows: a function's result takes the first.
    ASSERT_EQ(w->lstParam->topLevelItemCount(), 2);
    EXPECT_EQ(w->lstParam->topLevelItem(0)->text(0), u"RESULT"_s);
    EXPECT_EQ(w->lstParam->topLevelItem(1)->text(0), u"n"_s);

    // The row must be current before the text is set, as the edit box serves the selected
    // parameter.
    w->lstParam->setCurrentItem(w->lstParam->topLevelItem(1));
    w->txtParam->setText(u"41"_s);
    w->BuildCallSQL();
    EXPECT_EQ(w->qryExec->SQL(), u"SELECT * FROM \"s\".\"pkg\".\"add_one\"(:n);"_s);
    // The reply has to be registered before the click that sends the statement; it matches only
    // with 41 bound to :n.
    server->On(u"SELECT * FROM \"s\".\"pkg\".\"add_one\"(:n);"_s).WithParams({u"41"_s}).Columns({u"add_one:int4"_s}).Row({u"42"_s});
    w->btnExecClick();
    EXPECT_EQ(w->wExecStatus, TfrmExecProc::esComplete);
    EXPECT_EQ(w->txtOutput->toPlainText(), u"【 実行後パラメータ値 】\nRESULT : 42\nn : 41"_s);

    // A procedure member: on Advanced Server it is called by SELECT as well.
    w->cmbSubProgram->setCurrentIndex(1);
    // Qt emits activated only on user interaction, so setCurrentIndex alone would not signal the
    // choice.
    emit w->cmbSubProgram->activated(1);
    EXPECT_EQ(w->FSubObjType, otProcedure);
    // The void procedure has no RESULT row, so its argument comes first.
    ASSERT_EQ(w->lstParam->topLevelItemCount(), 1);
    w->lstParam->setCurrentItem(w->lstParam->topLevelItem(0));
    w->txtParam->setText(u"'hello'"_s);
    w->BuildCallSQL();
    // The quoted text stands in the statement as a cast literal, where 41 was bound as :n.
    EXPECT_EQ(w->qryExec->SQL(), u"SELECT * FROM \"s\".\"pkg\".\"log_it\"('hello'::text);"_s);
    w->Release();
}

} // namespace
