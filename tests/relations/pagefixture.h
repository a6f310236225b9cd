// The page frames of the table editor on a small editor of their own, against the test
// server: a definition tab and the page's tab, on a connection window over the suite's
// session, with a fresh database per test program.
#pragma once

#include "core/framefixture.h"
#include "core/ktoptions.h"
#include "platform/db/dbtestutil.h"
#include "relations/fobjeditor.h"

#include <QLabel>
#include <QVBoxLayout>

// An editor whose second tab holds the page Frame, built as Frame(editor, tab).
template <class Frame>
class PageHost : public TfrmObjectEditor {
public:
    PageHost(QObject *owner, const QString &pageCaption) : TfrmObjectEditor(owner, QStringLiteral("PAGETEST"))
    {
        SetObjType(otTable);
        pagObject->addTab(new QLabel(QStringLiteral("定義")), QStringLiteral("定義情報"));
        auto *tab = new QWidget;
        auto *layout = new QVBoxLayout(tab);
        page = new Frame(this, tab);
        layout->addWidget(page);
        pagObject->addTab(tab, pageCaption);
        ConnectPages();
    }
    Frame *page = nullptr;

protected:
    void LoadPage(int) override {}
    QStringList BuildScript() override { return {}; }
    QString CaptionKind() const override { return QStringLiteral("PAGE - "); }
    QString CompileSchema() const override { return {}; }
    QString CompileName() const override { return {}; }
};

// The suite's database (made by SetUpSuite with its name and objects), a session on it,
// a shown frame and a connection window of kind Connection on the session, as the
// server's own user, and the page's editor shown on the page.
template <class Frame, class Connection>
class PageTest : public FrameTest {
protected:
    static inline testdb::FreshDatabase *fresh = nullptr;
    static void SetUpSuite(const QString &name, const QString &sql)
    {
        fresh = new testdb::FreshDatabase(name);
        fresh->exec(sql);
    }
    static void TearDownTestSuite()
    {
        delete fresh;
        fresh = nullptr;
    }
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(fresh->ok());
        ASSERT_TRUE(dbtest::open(session, *fresh));
        makeFrame();
        showFrame();
        Option.UseLowerName = false;
        conn = new Connection(frame.get(), fresh->server().user, fresh->name());
        conn->connection = &session;
        conn->DBVer = 150000;
        editor = new PageHost<Frame>(conn, pageCaption());
        editor->resize(1100, 700);
        editor->Show();
        editor->pagObject->setCurrentIndex(1);
    }
    void TearDown() override
    {
        delete editor;
        delete conn;
        FrameTest::TearDown();
    }
    virtual QString pageCaption() const = 0;

    TDBConnection session;
    Connection *conn = nullptr;
    PageHost<Frame> *editor = nullptr;
};
