// The object editor's base with a small editor of three pages: the compile question
// before another page is shown, the revert question, the common actions and the size
// kept under the editor's own key.
#include "relations/ddlexecfixture.h"
#include "support/qtprint.h"

#include "core/ktapp.h"
#include "relations/fddlexec.h"

#include "relations/fobjeditor.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>

namespace {

// Server work is steered by public members that a test sets before it calls the editor: script and
// valid feed the real Compile, while compileSucceeds and fakeCompile decide what the override
// does.
class TestEditor : public TfrmObjectEditor {
public:
    // QTabWidget makes the first page added to it current, so page 0 is already showing when
    // ConnectPages runs. The tests count on loads still being empty after construction.
    explicit TestEditor(QObject *owner) : TfrmObjectEditor(owner, QStringLiteral("TESTEDIT"))
    {
        for (const char *name : {"tabDefine", "tabSource", "tabGrant"}) {
            auto *page = new QLabel(QString::fromLatin1(name));
            page->setObjectName(QString::fromLatin1(name));
            pagObject->addTab(page, QString::fromLatin1(name));
        }
        ConnectPages();
    }
    // Object names of the pages in the order they were loaded. The editor only appends, so a test
    // that makes several moves clears the list or expects the earlier entries too.
    QStringList loads;
    bool compileSucceeds = true;
    int compiles = 0;

    // Drives the page question without a server; the real compile is CompileFromBase.
    bool fakeCompile = true;
    // In the fake branch the modified flag is the whole result: success clears it, failure leaves
    // it set and throws nothing. The page question then has only that flag to tell the two apart.
    void Compile(QObject *sender) override
    {
        ++compiles;
        if (!fakeCompile) {
            TfrmObjectEditor::Compile(sender);
            return;
        }
        if (compileSucceeds)
            SetModified(false);
    }

    QStringList script;
    bool valid = true;

protected:
    void LoadPage(int Index) override { loads << pagObject->widget(Index)->objectName(); }
    QString CaptionKind() const override { return QStringLiteral("TEST - "); }
    // An index into pagObject in the order the constructor adds the pages, so 1 is tabSource.
    // Reordering the names there means changing this as well.
    int SourcePage() const override { return 1; }
    // There is no return value to refuse with, so a failed check leaves through Abort. Callers of
    // Compile still get control back normally, as AFailedCheckOrStatementKeepsTheEdits shows.
    void Validate() override
    {
        if (!valid)
            Abort();
    }
    QStringList BuildScript() override { return script; }
};

class ObjectEditor : public FrameTest {
protected:
    TestEditor *editor = nullptr;
    void SetUp() override
    {
        FrameTest::SetUp();
        makeFrame();
        editor = new TestEditor(frame.get());
    }
    void TearDown() override
    {
        // The frame is the editor's owner, so the editor goes first, while the frame still exists.
        delete editor;
        FrameTest::TearDown();
    }
};

TEST_F(ObjectEditor, TheCommonActions)
{
    const struct {
        const char *name;
        const char *caption;
    } actions[] = {{"actCompile", "作成(&C)"}, {"actRefresh", "戻す(&R)"}, {"actDelete", "削除(&D)"},
                   {"actExit", "終了(&X)"},    {"actOutput", "出力(&P)"},  {"actPrint", "印刷(&P)"},
                   {"actSave", "ファイル保存(&S)"}};
    for (const auto &a : actions) {
        auto *action = editor->findChild<QAction *>(QString::fromLatin1(a.name));
        ASSERT_NE(action, nullptr) << a.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(a.caption)) << a.name;
    }
    // The enabled states are recomputed by hand after each change of state, so the checks don't
    // depend on when the event loop would do it.
    editor->actCompileUpdate();
    EXPECT_FALSE(editor->actCompile->isEnabled());
    editor->SetModified(true);
    editor->actCompileUpdate();
    EXPECT_TRUE(editor->actCompile->isEnabled());
    editor->actSaveUpdate();
    EXPECT_FALSE(editor->actSave->isEnabled());
    editor->SetModified(false);
    editor->actSaveUpdate();
    EXPECT_TRUE(editor->actSave->isEnabled());
    // The object is unmodified here, yet saving is off: actSave needs an object that is both
    // unmodified and not new.
    editor->SetIsNew(true);
    editor->actSaveUpdate();
    EXPECT_FALSE(editor->actSave->isEnabled());
}

TEST_F(ObjectEditor, LeavingAModifiedPageAsksFirst)
{
    const struct {
        const char *what;
        // The button the user is made to press; 0 means that the page is left unmodified and no
        // question may appear.
        int answer;
        bool compileSucceeds;
        int page;           // the page shown afterwards
        bool modified;
        QStringList loads;
    } cases[] = {
        {"unmodified: no question", 0, true, 2, false, {"tabGrant"}},
        {"Cancel keeps the page and the edits", IDCANCEL, true, 0, true, {}},
        {"No drops the edits", IDNO, true, 2, false, {"tabGrant"}},
        {"Yes compiles first", IDYES, true, 2, false, {"tabGrant"}},
        {"Yes with a failed compile keeps the page", IDYES, false, 0, true, {}},
    };
    for (const auto &c : cases) {
        // The flag is cleared before going back to page 0, or the move itself would ask. The list
        // is cleared after it, because that move may load tabDefine.
        editor->SetModified(false);
        editor->pagObject->setCurrentIndex(0);
        editor->loads.clear();
        editor->compileSucceeds = c.compileSucceeds;
        // The sink keeps the requests of earlier cases, so only the difference counts: 1 for a
        // case with an answer, 0 for the first one.
        const qsizetype asked = sink.requests().size();
        if (c.answer) {
            editor->SetModified(true);
            sink.answerWith(c.answer);
        }
        editor->pagObject->setCurrentIndex(2);
        EXPECT_EQ(editor->pagObject->currentIndex(), c.page) << c.what;
        EXPECT_EQ(editor->Modified(), c.modified) << c.what;
        // For Cancel the list must be empty altogether: neither tabGrant is loaded nor tabDefine a
        // second time when the editor ends up on page 0.
        EXPECT_EQ(editor->loads, c.loads) << c.what;
        EXPECT_EQ(sink.requests().size() - asked, c.answer ? 1 : 0) << c.what;
        if (c.answer) {
            EXPECT_EQ(sink.last().Text, QStringLiteral("情報が変更されています。コンパイルしますか？")) << c.what;
            EXPECT_EQ(sink.last().Flags, MB_YESNOCANCEL | MB_ICONQUESTION) << c.what;
        }
    }
}

TEST_F(ObjectEditor, RevertingAsksWhileModified)
{
    editor->Reload(nullptr);
    EXPECT_EQ(editor->loads, QStringList({"tabDefine"}));
    EXPECT_TRUE(sink.requests().isEmpty());
    editor->SetModified(true);
    sink.answerWith(IDNO);
    editor->Reload(nullptr);
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(sink.last().Text, QStringLiteral("全ての変更を取り消しますか？"));
    EXPECT_EQ(sink.last().Flags, MB_YESNO | MB_ICONQUESTION);
    sink.answerWith(IDYES);
    editor->Reload(nullptr);
    EXPECT_FALSE(editor->Modified());
    // Two entries for three calls: the unmodified reload and the one answered with Yes. The No in
    // between loaded nothing.
    EXPECT_EQ(editor->loads, QStringList({"tabDefine", "tabDefine"}));
}

TEST_F(ObjectEditor, KeepsItsSizeUnderItsOwnKey)
{
    // The size kept is the one the user drags: the window's frame in the MDI area.
    editor->FrameWindow().resize(555, 444);
    editor->SaveFormLayout();
    // A second editor finds the size because the constructor gives both the same key, TESTEDIT. As
    // a local it is gone before TearDown deletes the frame that owns it.
    TestEditor other(frame.get());
    other.LoadFormLayout();
    EXPECT_EQ(other.FrameWindow().size(), QSize(555, 444));
}

} // namespace

namespace {

class ObjectEditorCompile : public DDLExecTest {
protected:
    TestEditor *editor = nullptr;

    void SetUp() override
    {
        DDLExecTest::SetUp();
        editor = new TestEditor(conn);
        editor->fakeCompile = false;
    }
    void TearDown() override
    {
        delete editor;
        DDLExecTest::TearDown();
    }
};

TEST_F(ObjectEditorCompile, ASuccessfulCompileLoadsAgainAsAnExistingObject)
{
    editor->SetIsNew(true);
    editor->SetModified(true);
    editor->script = QStringList{"CREATE TABLE ed_a (x int)", ";"};
    // Triggering the action instead of calling Compile also covers the connection between the two.
    editor->actCompile->trigger();
    EXPECT_TRUE(committed(QStringLiteral("ed_a")));
    EXPECT_FALSE(editor->IsNew());
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->loads, QStringList({"tabDefine"}));
}

TEST_F(ObjectEditorCompile, AFailedCheckOrStatementKeepsTheEdits)
{
    editor->SetModified(true);
    editor->script = QStringList{"CREATE TABLE ed_b (x int)", ";"};
    editor->valid = false;
    editor->Compile(nullptr);
    EXPECT_TRUE(editor->Modified());
    EXPECT_FALSE(committed(QStringLiteral("ed_b")));

    editor->valid = true;
    // The second CREATE TABLE fails because the first has just made ed_b. That the table isn't
    // there afterwards shows that the first statement was undone with it.
    editor->script = QStringList{"CREATE TABLE ed_b (x int)", ";", "CREATE TABLE ed_b (x int)", ";"};
    editor->Compile(nullptr);
    EXPECT_TRUE(editor->Modified());
    EXPECT_FALSE(committed(QStringLiteral("ed_b")));
    EXPECT_TRUE(editor->loads.isEmpty());
}

TEST_F(ObjectEditorCompile, WithoutAutoCommitTheUsersOtherWorkStaysUncommittedAndIntact)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE ed_user (x int)")));
    // The user's own transaction stays open across both compiles. PostgreSQL refuses further
    // statements in a transaction after an error, so the failed script has to be undone by itself
    // for the next one to run.
    conn->ExecuteSQL(QStringLiteral("BEGIN"));
    conn->ExecuteSQL(QStringLiteral("INSERT INTO ed_user VALUES (1)"));
    editor->SetModified(true);
    editor->script = QStringList{"CREATE TABLE ed_c (x int)", ";", "CREATE TABLE ed_c (x int)", ";"};
    editor->Compile(nullptr);
    // The failed unit's window offers only to close.
    ASSERT_NE(TfrmDDLExec::Current(), nullptr);
    TfrmDDLExec::Current()->close();
    TfrmDDLExec::WaitProc();
    editor->script = QStringList{"CREATE TABLE ed_d (x int)", ";"};
    editor->Compile(nullptr);
    EXPECT_TRUE(conn->dbsMain.InTransaction());
    // The same count from two sessions: the user's sees its own row, 1, while the other sees 0
    // until the COMMIT below.
    EXPECT_EQ(conn->dbsMain.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM ed_user")).toInt(), 1);
    EXPECT_FALSE(committed(QStringLiteral("ed_d")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM ed_user")), QStringLiteral("0"));
    conn->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_TRUE(committed(QStringLiteral("ed_d")));
    // The COMMIT keeps ed_d and the user's row but can't bring back ed_c, whose script had already
    // been undone.
    EXPECT_FALSE(committed(QStringLiteral("ed_c")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM ed_user")), QStringLiteral("1"));
}

} // namespace
