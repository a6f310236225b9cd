// The scope of catalog reads: the session searches pg_catalog alone, compiles nothing (JIT)
// and starts no parallel workers while it lasts, and gets its own settings back at its
// end, also from nested scopes.
#include "connfixture.h"

#include "connection/catalogtext.h"

namespace {

class CatalogText : public ConnectionTest {};

TEST_F(CatalogText, ReadsRunWithoutJitOrParallelWorkersAndTheSessionGetsItsSettingsBack)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    TDBConnection &session = w->dbsMain;
    const auto setting = [&session](const QString &Name) {
        return session.ExecSQLScalar(QStringLiteral("SELECT current_setting('%1')").arg(Name)).toString();
    };
    // Each planner setting the scope turns off, with the values a session may hold.
    const struct {
        QString Name;
        QString Off;
        QStringList Values;
    } cases[] = {
        {QStringLiteral("jit"), QStringLiteral("off"), {QStringLiteral("on"), QStringLiteral("off")}},
        {QStringLiteral("max_parallel_workers_per_gather"), QStringLiteral("0"),
         {QStringLiteral("3"), QStringLiteral("0")}},
    };
    for (const auto &c : cases)
        for (const QString &value : c.Values) {
            SCOPED_TRACE((c.Name + QStringLiteral(" = ") + value).toStdString());
            session.ExecSQL(QStringLiteral("SET %1 = %2").arg(c.Name, value));
            session.ExecSQL(QStringLiteral("SET search_path = \"x\", public"));
            const QString path = setting(QStringLiteral("search_path"));
            {
                const TQualifiedCatalogTexts outer(&session);
                EXPECT_EQ(setting(c.Name), c.Off);
                EXPECT_EQ(setting(QStringLiteral("search_path")), "pg_catalog");
                {
                    const TQualifiedCatalogTexts inner(&session);
                    EXPECT_EQ(setting(c.Name), c.Off);
                }
                // Only the outermost scope gives the settings back.
                EXPECT_EQ(setting(c.Name), c.Off);
                EXPECT_EQ(setting(QStringLiteral("search_path")), "pg_catalog");
            }
            EXPECT_EQ(setting(c.Name), value);
            EXPECT_EQ(setting(QStringLiteral("search_path")), path);
        }
}

} // namespace
