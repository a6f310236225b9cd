// The scope of catalog reads: the session searches pg_catalog alone and compiles nothing
// (JIT) while it lasts, and gets its own settings back at its end, also from nested scopes.
#include "connfixture.h"

#include "connection/catalogtext.h"

namespace {

class CatalogText : public ConnectionTest {};

TEST_F(CatalogText, ReadsRunWithoutJitAndTheSessionGetsItsSettingsBack)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    TDBConnection &session = w->dbsMain;
    const auto setting = [&session](const char *Name) {
        return session.ExecSQLScalar(QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(Name))).toString();
    };
    for (const QString &jit : {QStringLiteral("on"), QStringLiteral("off")}) {
        session.ExecSQL(QStringLiteral("SET jit = ") + jit);
        session.ExecSQL(QStringLiteral("SET search_path = \"x\", public"));
        const QString path = setting("search_path");
        {
            const TQualifiedCatalogTexts outer(&session);
            EXPECT_EQ(setting("jit"), "off") << jit.toStdString();
            EXPECT_EQ(setting("search_path"), "pg_catalog");
            {
                const TQualifiedCatalogTexts inner(&session);
                EXPECT_EQ(setting("jit"), "off");
            }
            // Only the outermost scope gives the settings back.
            EXPECT_EQ(setting("jit"), "off");
            EXPECT_EQ(setting("search_path"), "pg_catalog");
        }
        EXPECT_EQ(setting("jit"), jit);
        EXPECT_EQ(setting("search_path"), path);
    }
}

} // namespace
