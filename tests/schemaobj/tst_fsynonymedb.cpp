// The synonym editor on an Advanced Server, played by a scripted fake session: the load and
// its target lookup, the exported CREATE SYNONYM of private, PUBLIC and remote synonyms,
// a change run as DROP and CREATE in one transaction, a new PUBLIC synonym, opening the
// targets, and drop.
#include "schemaobj/edbfixture.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "controls/ktstdctl.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfake.h"
#include "relations/fddlexec.h"
#include "schemaobj/fsynonym.h"
#include "schemaobj/schemaobj.h"
#include "schemaobj/synonymsql.h"

#include <QAction>
#include <QBuffer>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

class SynonymEditorEdb : public SchemaEdbTest {
protected:
    void SetUp() override
    {
        SchemaEdbTest::SetUp();
        if (HasFatalFailure())
            return;
        const struct {
            const char *schema;
            const char *name;
            const char *targetSchema;
            const char *target;
            const char *link;
        } synonyms[] = {
            {"enterprisedb", "SYN1", "hr", "EMP", nullptr},
            {"enterprisedb", "SYN2", "hr", "DEPT", "lnk"},
            {"enterprisedb", "SYN3", "hr", "BOTH", nullptr},
            {"public", "PUB", "enterprisedb", "emp", nullptr},
            // A synonym and its target named in quotes, beside SYN1 and EMP.
            {"enterprisedb", "\"SYN1\"", "hr", "\"EMP\"", nullptr},
        };
        for (const auto &s : synonyms)
            server->On(SynonymDefinitionSQL())
                .WithParams({QString::fromLatin1(s.schema), QString::fromLatin1(s.name)})
                .Columns({"synobjschema:text", "synobjname:text", "synlink:text"})
                .Row({QString::fromLatin1(s.targetSchema), QString::fromLatin1(s.target),
                      s.link ? QString::fromLatin1(s.link) : QString()});
        const QString lookup = SynonymTargetSQL(140500, true);
        server->On(lookup).WithParams({u"hr"_s, u"EMP"_s}).Columns({"OBJECT_TYPE:text", "OBJECT_OID:int8"}).Row(
            {u"TABLE"_s, u"16400"_s});
        server->On(lookup).WithParams({u"hr"_s, u"BOTH"_s}).Columns({"OBJECT_TYPE:text", "OBJECT_OID:int8"}).Rows(
            {{u"TABLE"_s, u"16401"_s}, {u"FUNCTION"_s, u"16402"_s}});
        server->On(lookup).Columns({"OBJECT_TYPE:text", "OBJECT_OID:int8"});
        AnswerTheRest();
    }
    void TearDown() override
    {
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *w = qobject_cast<TfrmSynonym *>(child)) {
                w->SetModified(false);
                w->Release();
            }
        SchemaEdbTest::TearDown();
    }
    TfrmSynonym *open(const QString &schema, const QString &name)
    {
        return qobject_cast<TfrmSynonym *>(conn->OpenObject(otSynonym, schema, name, omDefine, false, 0, -1, {}));
    }
    QString exported(const QString &schema, const QString &name)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otSynonym, schema, name, buffer, {}, {}, -1, {});
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
};

TEST_F(SynonymEditorEdb, ExportWritesPrivatePublicAndRemoteSynonyms)
{
    const struct {
        const char *schema;
        const char *name;
        int owner; // the script option Owner
        const char *expected;
    } cases[] = {
        {"enterprisedb", "SYN1", 0, "CREATE SYNONYM enterprisedb.\"SYN1\"\r\n FOR hr.\"EMP\"\r\n;\r\n"},
        {"enterprisedb", "SYN2", 0, "CREATE SYNONYM enterprisedb.\"SYN2\"\r\n FOR hr.\"DEPT\"@lnk\r\n;\r\n"},
        // The logon's schema is public: the synonym's own schema differs and is written.
        {"enterprisedb", "SYN1", 1, "CREATE SYNONYM enterprisedb.\"SYN1\"\r\n FOR hr.\"EMP\"\r\n;\r\n"},
        {"public", "PUB", 1, "CREATE PUBLIC SYNONYM \"PUB\"\r\n FOR enterprisedb.emp\r\n;\r\n"},
        {"enterprisedb", "SYN1", 2, "CREATE SYNONYM \"SYN1\"\r\n FOR \"EMP\"\r\n;\r\n"},
        {"public", "PUB", 0, "CREATE PUBLIC SYNONYM \"PUB\"\r\n FOR enterprisedb.emp\r\n;\r\n"},
        {"enterprisedb", "NONE", 0, ""},
        {"enterprisedb", "\"SYN1\"", 0, "CREATE SYNONYM enterprisedb.\"\"\"SYN1\"\"\"\r\n FOR hr.\"\"\"EMP\"\"\"\r\n;\r\n"},
    };
    for (const auto &c : cases) {
        const ScopedValue<int> owner(ScriptOption.Owner, c.owner);
        EXPECT_EQ(exported(QString::fromLatin1(c.schema), QString::fromLatin1(c.name)), QString::fromUtf8(c.expected))
            << c.name << " " << c.owner;
    }
}

TEST_F(SynonymEditorEdb, LoadShowsTheTargetAndItsKind)
{
    const struct {
        const char *name;
        const char *type;
        const char *link;
    } cases[] = {
        {"SYN1", "TABLE", ""},
        {"SYN2", "", "lnk"},
        {"SYN3", "(複数の参照先があります)", ""},
    };
    for (const auto &c : cases) {
        TfrmSynonym *e = open(u"enterprisedb"_s, QString::fromLatin1(c.name));
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->cmbTableOwner->currentText(), u"hr"_s) << c.name;
        EXPECT_EQ(e->cmbType->currentText(), QString::fromUtf8(c.type)) << c.name;
        EXPECT_EQ(e->cmbDBLink->currentText(), QString::fromLatin1(c.link)) << c.name;
        EXPECT_FALSE(e->chkPublic->isChecked()) << c.name;
        EXPECT_FALSE(e->Modified()) << c.name;
        EXPECT_TRUE(e->windowTitle().startsWith(u"SYNONYM - enterprisedb."_s + QString::fromLatin1(c.name)));
    }
    EXPECT_TRUE(server->Received().contains(FoldStatement(SynonymTargetSQL(140500, true))));
}

TEST_F(SynonymEditorEdb, AChangedTargetIsDroppedAndCreatedInOneTransaction)
{
    TfrmSynonym *e = open(u"enterprisedb"_s, u"SYN1"_s);
    ASSERT_NE(e, nullptr);
    e->cmbTableName->setCurrentText(u"JOBS"_s);
    EXPECT_TRUE(e->Modified());
    const qsizetype from = server->Received().size();
    e->Compile(nullptr);
    TfrmDDLExec::WaitProc();
    const QStringList expected{u"BEGIN"_s, u"DROP SYNONYM enterprisedb.\"SYN1\""_s,
                               u"CREATE SYNONYM enterprisedb.\"SYN1\" FOR hr.\"JOBS\""_s, u"COMMIT"_s};
    EXPECT_EQ(sentSince(from).mid(0, expected.size()), expected);
    EXPECT_FALSE(e->Modified());
}

TEST_F(SynonymEditorEdb, ANewPublicSynonymForAnObjectOfTheList)
{
    auto *e = qobject_cast<TfrmSynonym *>(
        TfrmSynonym::Create(conn, u"enterprisedb"_s, QString(), omDefine, u"hr"_s, u"EMP"_s, u"TABLE"_s));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"SYNONYM - 新規"_s);
    EXPECT_EQ(e->txtName->text(), u"EMP"_s);
    EXPECT_EQ(e->cmbType->currentText(), u"TABLE"_s);
    EXPECT_TRUE(e->Modified());

    e->chkPublic->click();
    EXPECT_EQ(e->cmbSchema->currentText(), u"public"_s);
    EXPECT_FALSE(e->cmbSchema->isEnabled());
    EXPECT_EQ(e->BuildScript(), QStringList({u"CREATE PUBLIC SYNONYM \"EMP\""_s, u" FOR hr.\"EMP\""_s, u";"_s}));
    const qsizetype from = server->Received().size();
    e->Compile(nullptr);
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(sentSince(from).contains(u"CREATE PUBLIC SYNONYM \"EMP\" FOR hr.\"EMP\""_s));
    EXPECT_FALSE(e->IsNew());
    EXPECT_EQ(e->cmbSchema->currentText(), u"public"_s);
}

TEST_F(SynonymEditorEdb, OpeningTheTargetsAndDrop)
{
    QList<TObjectEditorArgs> opened;
    for (int code : {int(otTable), int(otFunction)})
        RegisterObjectEditor(
            code,
            [&opened](TfrmObject *, const TObjectEditorArgs &a) {
                opened << a;
                return nullptr;
            },
            nullptr);
    TfrmSynonym *both = open(u"enterprisedb"_s, u"SYN3"_s);
    ASSERT_NE(both, nullptr);
    both->actOpen->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].ObjectType, otTable);
    EXPECT_EQ(opened[0].OID, -1);
    EXPECT_EQ(opened[1].ObjectType, otFunction);
    EXPECT_EQ(opened[1].OID, 16402);
    EXPECT_EQ(opened[1].Schema + u'.' + opened[1].ObjectName, u"hr.BOTH"_s);

    TfrmSynonym *remote = open(u"enterprisedb"_s, u"SYN2"_s);
    ASSERT_NE(remote, nullptr);
    remote->actOpen->trigger();
    EXPECT_EQ(sink.last().Text, u"データベースリンクを使用したシノニムについては、\n参照オブジェクトを開くことは出来ません。"_s);
    EXPECT_EQ(opened.size(), 2);

    TfrmSynonym *pub = open(u"public"_s, u"PUB"_s);
    ASSERT_NE(pub, nullptr);
    EXPECT_TRUE(pub->chkPublic->isChecked());
    const qsizetype from = server->Received().size();
    sink.answerWith(IDYES);
    pub->actDelete->trigger();
    EXPECT_EQ(sentSince(from).value(0), u"DROP PUBLIC SYNONYM \"PUB\""_s);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The synonym named '"SYN1"' is dropped, not SYN1.
    TfrmSynonym *quoted = open(u"enterprisedb"_s, u"\"SYN1\""_s);
    ASSERT_NE(quoted, nullptr);
    const qsizetype quotedFrom = server->Received().size();
    sink.answerWith(IDYES);
    quoted->actDelete->trigger();
    EXPECT_EQ(sentSince(quotedFrom).value(0), u"DROP SYNONYM enterprisedb.\"\"\"SYN1\"\"\""_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
