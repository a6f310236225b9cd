// A connection window for the tree and list tests: the parameters the panes read, a
// session (on the test server or a scripted fake one), a schema list it answers, and the
// tree and list panes side by side.
#pragma once

#include "connection/objlist.h"
#include "connection/objtree.h"
#include "core/ktdbform.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfake.h"
#include "platform/db/dbtestutil.h"

#include <QHBoxLayout>
#include <QHash>

#include <memory>

namespace testsupport {

class ObjectHost : public TktDBForm {
public:
    explicit ObjectHost(const QString &database = QStringLiteral("db"), const QString &schema = QStringLiteral("public"))
        : TktDBForm(nullptr)
    {
        m_params = {{QStringLiteral("Server"), QStringLiteral("localhost")},
                    {QStringLiteral("Port"), QStringLiteral("5432")},
                    {QStringLiteral("User_Name"), QStringLiteral("u")},
                    {QStringLiteral("Database"), database},
                    {QStringLiteral("MetaDefSchema"), schema}};
        DBName = database;
        DBVer = 150000;
        tree = new TObjectTree(this, [this](QStringList &list) {
            ++schemaReads;
            if (failSchemas)
                throw EDBError(TDBErrorKind::Server, QStringLiteral("ERROR: permission denied"));
            list = schemas;
        }, this);
        list = new TObjectList(this, tree, this);
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(tree);
        layout->addWidget(list, 1);
        resize(900, 600);
    }

    // A session on the suite's database of the test server; the version is the server's.
    bool OpenServer(const testdb::FreshDatabase &fresh)
    {
        if (!dbtest::open(dbsMain, fresh))
            return false;
        m_params[QStringLiteral("Database")] = fresh.name();
        DBName = fresh.name();
        DBVer = dbsMain.ServerVersion();
        return true;
    }

    // A scripted Advanced Server.
    void OpenFake(std::shared_ptr<TDBFakeServer> server, int version = 140005)
    {
        server->SetServerVersion(version);
        dbsMain.OpenFake(std::move(server));
        DBVer = version;
        g_bPostgresPlus = true;
    }

    void SetParam(const QString &name, const QString &value) { m_params[name] = value; }

    TDBConnection *MainConnection() override { return &dbsMain; }
    QString ConnectionParam(const QString &name) const override { return m_params.value(name); }
    void ExecuteSQL(const QString &sql) override { dbsMain.ExecSQL(sql); }
    int ObjectCount() const override { return list->lstObject->topLevelItemCount(); }
    int SelectedObjectCount() const override { return int(list->lstObject->selectedItems().size()); }
    bool ObjectListStopped() const override { return list->Stopped(); }

    TDBConnection dbsMain;
    QStringList schemas{QStringLiteral("public")};
    bool failSchemas = false;
    int schemaReads = 0;
    TObjectTree *tree;
    TObjectList *list;

private:
    QHash<QString, QString> m_params;
};

} // namespace testsupport
