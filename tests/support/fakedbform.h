// A connection window for tests of the frame and the work windows: fixed connection
// parameters, an object list of given counts, and the statements it was asked to run.
#pragma once

#include "core/ktdbform.h"

#include <QHash>
#include <QStringList>

namespace testsupport {

class FakeDBForm : public TktDBForm {
public:
    // Enters the frame (connection box, task button) as a connected window does.
    FakeDBForm(QObject *owner, const QString &user, const QString &database,
               const QString &server = QStringLiteral("localhost"), const QString &port = QStringLiteral("5432"))
        : TktDBForm(owner)
    {
        m_params = {{QStringLiteral("User_Name"), user},   {QStringLiteral("Database"), database},
                    {QStringLiteral("Server"), server},    {QStringLiteral("Port"), port},
                    {QStringLiteral("MetaDefSchema"), QStringLiteral("public")}};
        setWindowTitle(ConnectionKey());
        DBName = database;
        EnterFrame();
        Show();
    }

    TDBConnection *MainConnection() override { return connection; }
    QString ConnectionParam(const QString &name) const override { return m_params.value(name); }
    int ObjectCount() const override { return objectCount; }
    int SelectedObjectCount() const override { return selectedCount; }
    void SetObjectListStyle(bool report) override { reportStyle = report; }
    void ExecuteSQL(const QString &sql) override { statements.append(sql); }
    // Without a session, the transaction's end is recorded as the statement it stands for.
    bool CommitWork() override { return endWork(true); }
    bool RollbackWork() override { return endWork(false); }
    void actNewExecute(QObject *sender) override { newSenders.append(sender); }
    void ReloadObjectList() override { ++reloads; }
    void FormClose(TCloseAction &action) override
    {
        ++closes;
        LeaveFrame();
        TktDBForm::FormClose(action);
    }

    TDBConnection *connection = nullptr;   // none unless a test gives one
    int objectCount = 0;
    int selectedCount = 0;
    bool reportStyle = false;
    int reloads = 0;
    int closes = 0;
    QStringList statements;
    QList<QObject *> newSenders;

private:
    bool endWork(bool commit)
    {
        if (connection)
            return commit ? TktDBForm::CommitWork() : TktDBForm::RollbackWork();
        statements.append(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        return true;
    }

    QHash<QString, QString> m_params;
};

} // namespace testsupport
