// The security editors over look-alike names: the delete buttons of the schema, role and
// tablespace editors, and a new role and schema named in quotes. After each, the catalog
// shows exactly the chosen object changed; its twin and victim did not.
#include "relations/twinfixture.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "security/security.h"

#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using testdb::TwinName;

namespace {

// Makes pairs of look-alike schemas, roles and tablespaces for the tests and remembers the schemas
// and tablespaces it made, so that TearDown can drop them even when a test stops half-way.
class SecurityTwins : public TwinEditorTest {
protected:
    void SetUp() override
    {
        TwinEditorTest::SetUp();
        RegisterSecurityEditors();
    }
    void TearDown() override
    {
        // Editors close before the objects they show are dropped, and the base goes last because
        // the drops still use db. IF EXISTS is needed since the delete test has already dropped
        // some of these names.
        closeEditors();
        for (const QString &name : std::as_const(m_spaces))
            db->exec(u"DROP TABLESPACE IF EXISTS "_s + sq(name));
        db->exec(u"DROP SCHEMA IF EXISTS "_s + m_schemas.join(u", "_s) + u" CASCADE"_s);
        TwinEditorTest::TearDown();
    }
    // An empty Name opens the editor for a new object. The result is null when what opens is not a
    // TfrmObjectEditor, so callers assert on it.
    TfrmObjectEditor *open(int Code, const QString &Name)
    {
        return qobject_cast<TfrmObjectEditor *>(conn->OpenObject(Code, QString(), Name, omDefine, false, 0, -1, {}));
    }
    // The server decides whether a name needs quotes: abc stays bare, Abc becomes "Abc". It works
    // on the text alone, so it also serves for an object already deleted.
    static QString quoted(const QString &Name)
    {
        return db->scalar(u"SELECT quote_ident("_s + QuoteLiteral(Name) + u")"_s);
    }
    // Schemas Names, made afresh.
    void schemas(const QStringList &Names)
    {
        QStringList all;
        for (const QString &name : Names)
            all << sq(name);
        // Recorded before anything is created, because a failed ASSERT below returns at once and
        // TearDown must still know the names.
        m_schemas << all;
        ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS "_s + all.join(u", "_s) + u" CASCADE"_s));
        for (const QString &name : all)
            ASSERT_TRUE(db->exec(u"CREATE SCHEMA "_s + name));
    }
    // A tablespace for Name (marked as roles are) in an empty folder the server owns.
    QString tablespace(const QString &Name)
    {
        const QString made = marked(Name, u"h42t_"_s);
        auto dir = std::make_unique<QTemporaryDir>(u"/tmp/tessaly-twin-XXXXXX"_s);
        // The folder belongs to whoever runs the test. Under root, a server running as postgres
        // could not use it, so it is handed over; otherwise pw is null and the owner stays.
        if (const passwd *pw = geteuid() == 0 ? getpwnam("postgres") : nullptr) {
            EXPECT_EQ(chown(dir->path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid), 0);
        }
        db->exec(u"DROP TABLESPACE IF EXISTS "_s + sq(made));
        EXPECT_TRUE(db->exec(u"CREATE TABLESPACE "_s + sq(made) + u" LOCATION "_s + QuoteLiteral(dir->path())));
        // Keeps the folder alive: destroying the QTemporaryDir on return would remove it from
        // under the tablespace. As a member it lasts until after TearDown has dropped the
        // tablespace.
        m_dirs.push_back(std::move(dir));
        m_spaces << made;
        ownServerName(made);
        return made;
    }

private:
    QStringList m_spaces;
    // Names already quoted for SQL, unlike m_spaces, which holds them bare.
    QStringList m_schemas;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
};

TEST_F(SecurityTwins, DeleteButtonsDropTheChosenObjectOnly)
{
    for (const TwinName &t : testdb::twinNames()) {
        const QString label = QString::fromUtf8(t.label);
        makeSchema(QString());
        schemas({t.name, t.twin});
        const QString roleN = role(t.name, u"h42s_"_s);
        role(t.twin, u"h42s_"_s);
        const QString spaceN = tablespace(t.name);
        tablespace(t.twin);
        const struct {
            const char *kind;
            int code;
            QString name;
        } kinds[] = {{"schema", otSchema, t.name}, {"role", otRole, roleN}, {"tablespace", otTablespace, spaceN}};
        for (const auto &k : kinds) {
            const QString what = QString::fromLatin1(k.kind) + u" "_s + label;
            // Taken anew for each kind, so the schema deleted in one round does not count as a
            // change in the next.
            const testdb::CatalogSnapshot before = snapshot();
            TfrmObjectEditor *e = open(k.code, k.name);
            ASSERT_NE(e, nullptr) << what.toStdString();
            pressDelete(e);
            EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s) << what.toStdString();
            expectOnly(before, {quoted(k.name)}, what);
            closeEditors();
        }
    }
}

// Only the twin exists beforehand; the chosen name is cleared away and then typed in its quoted
// form into an empty editor. The new object must bear the bare name, and the field must show it
// without the quotes afterwards.
TEST_F(SecurityTwins, ANameTypedInQuotesMakesThatName)
{
    for (const TwinName &t : testdb::twinNames()) {
        const QString label = QString::fromUtf8(t.label);
        makeSchema(QString());
        db->exec(u"DROP SCHEMA IF EXISTS "_s + sq(t.name) + u" CASCADE"_s);
        schemas({t.twin});
        const QString roleN = marked(t.name, u"h42n_"_s);
        role(t.twin, u"h42n_"_s);
        dropRoleAtEnd(roleN);
        db->exec(u"DROP ROLE IF EXISTS "_s + sq(roleN));
        const struct {
            const char *kind;
            int code;
            QString name;
        } kinds[] = {{"schema", otSchema, t.name}, {"role", otRole, roleN}};
        for (const auto &k : kinds) {
            const QString what = QString::fromLatin1(k.kind) + u" "_s + label;
            const testdb::CatalogSnapshot before = snapshot();
            TfrmObjectEditor *e = open(k.code, QString());
            ASSERT_NE(e, nullptr) << what.toStdString();
            auto *name = e->findChild<TktStrEdit *>(u"txtName"_s);
            ASSERT_NE(name, nullptr);
            name->setText(sq(k.name));
            const TCompiled compiled = compileWithPreview(e);
            expectSentAsShown(compiled, what);
            expectOnly(before, {quoted(k.name)}, what);
            EXPECT_EQ(name->text(), k.name) << what.toStdString();
            closeEditors();
        }
        // The editor made this schema, so it is not in m_schemas and TearDown would not drop it.
        db->exec(u"DROP SCHEMA IF EXISTS "_s + sq(t.name) + u" CASCADE"_s);
    }
}

} // namespace
