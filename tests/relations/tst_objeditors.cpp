// Editors by type code on the test server, with a small index editor registered for
// the index code: one window per object, codes without an editor, the DDL written into
// memory and into files, and the numbered source copies before and after a change.
#include "relations/ddlexecfixture.h"

#include "connection/objeditors.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"
#include "relations/fobjeditor.h"
#include "relations/relations.h"
#include "support/scopedvalue.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>

using testsupport::ScopedValue;

namespace {

// Reads an index's definition from the server; its DDL is that definition.
class MiniIndexEditor : public TfrmObjectEditor {
    Q_OBJECT
public:
    // With shown false the editor serves only to read a definition for a script. GetScript passes
    // false and Create leaves the default.
    MiniIndexEditor(TfrmObject *owner, const QString &schema, const QString &name, bool shown = true)
        : TfrmObjectEditor(owner, QStringLiteral("INDEX"), shown), FSchema(schema), FName(name)
    {
        SetObjType(otIndex);
        // The label's object name and not only its tab title carries the page name, because the
        // open mode test recognises the current page by objectName().
        for (const char *page : {"tabDefine", "tabSource"}) {
            auto *label = new QLabel;
            label->setObjectName(QString::fromLatin1(page));
            pagObject->addTab(label, QString::fromLatin1(page));
        }
    }
    static QWidget *Create(TfrmObject *owner, const TObjectEditorArgs &a)
    {
        // Only a named object is looked for among the open windows, by the caption its editor
        // would have. A new object has no name yet, so the search is skipped and two new ones get
        // two windows.
        if (!a.ObjectName.isEmpty())
            BringForwardOpenWindow(staticMetaObject,
                                   EditorCaption(owner, QStringLiteral("INDEX - "), 4, a.Schema, a.ObjectName));
        return ShowEditor(std::make_unique<MiniIndexEditor>(owner, a.Schema, a.ObjectName), a.OpenMode,
                          a.ObjectName.isEmpty());
    }
    static void GetScript(TfrmObject *owner, const TObjectEditorArgs &a, QIODevice &stream)
    {
        WriteScript(std::make_unique<MiniIndexEditor>(owner, a.Schema, a.ObjectName, false), stream);
    }

    QString definition;
    QString FSchema;
    QString FName;

protected:
    QString CaptionKind() const override { return QStringLiteral("INDEX - "); }
    QString CompileSchema() const override { return FSchema; }
    QString CompileName() const override { return FName; }
    void LoadPage(int) override
    {
        // Cleared before anything is read, so a new object or a failed read never leaves the
        // previous definition in place. The page number is ignored because both pages live on the
        // same text.
        definition.clear();
        if (IsNew())
            return;
        auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
        // Schema and name are bound as parameters and not put into the statement, so a name such
        // as 日本;"x needs no quoting here. The values follow the order of :S and :N.
        TDBQuery *q = owner->OpenSQL(QStringLiteral("SELECT pg_get_indexdef(c.oid) FROM pg_class c JOIN pg_namespace n "
                                                    "ON n.oid = c.relnamespace WHERE n.nspname = :S AND c.relname = :N"),
                                     {FSchema, FName});
        // No row means the index is not in the catalog. The query is closed on this way out as
        // well, before the failure is reported.
        if (q->Eof()) {
            q->Close();
            DefinitionNotFound();
        }
        definition = q->Fields(0)->AsString();
        q->Close();
    }
    // The terminator is a line of its own, which is why the scripts expected below end in
    // "\r\n;\r\n".
    QStringList ScriptLines() override { return {definition, QStringLiteral(";")}; }
    // This editor only shows and exports a definition, so there is no change to build a script
    // from.
    QStringList BuildScript() override { return {}; }
};

class EditorDispatch : public DDLExecTest {
protected:
    // Runs once for the suite. The base class comes first because it provides db. s.names is the
    // lookup table that the source copy test later uses to give i1 the file name x.
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(QStringLiteral("CREATE SCHEMA s; CREATE TABLE s.t (a int, b text);"
                                "CREATE INDEX i1 ON s.t (a); CREATE INDEX \"日本;\"\"x\" ON s.t (b);"
                                "CREATE TABLE s.names (script_name text, owner text, object_name text, object_type text);"
                                "INSERT INTO s.names VALUES ('x', 's', 'i1', 'INDEX')"));
    }
    // The small editor is registered last, so it is the one that answers for otIndex whatever the
    // call before it has registered.
    void SetUp() override
    {
        DDLExecTest::SetUp();
        RegisterRelationEditors();
        RegisterObjectEditor(otIndex, &MiniIndexEditor::Create, &MiniIndexEditor::GetScript);
    }
    // The registrations outlive the fixture object, so the index code is emptied again and later
    // tests do not meet this editor.
    void TearDown() override
    {
        RegisterObjectEditor(otIndex, {}, {});
        DDLExecTest::TearDown();
    }
    // Walks the frame's child windows afresh on each call and keeps those of this class. The cast
    // works by Qt's meta-object, so MiniIndexEditor needs its Q_OBJECT.
    QList<MiniIndexEditor *> editors() const
    {
        QList<MiniIndexEditor *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *e = qobject_cast<MiniIndexEditor *>(child))
                list.append(e);
        return list;
    }
};

TEST_F(EditorDispatch, OneWindowPerObjectAndNewObjectsAlwaysOpen)
{
    QWidget *first = conn->OpenObject(otIndex, QStringLiteral("s"), QStringLiteral("i1"), omDefine, false, 0, -1, {});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->windowTitle().startsWith(QStringLiteral("INDEX - "))) << first->windowTitle().toStdString();
    EXPECT_TRUE(first->windowTitle().contains(QStringLiteral("i1")));
    EXPECT_EQ(static_cast<MiniIndexEditor *>(first)->TaskCaption(), QStringLiteral("i1"));
    // The same object again: its window comes forward.
    EXPECT_EQ(conn->OpenObject(otIndex, QStringLiteral("s"), QStringLiteral("i1"), omSource, false, 0, -1, {}), first);
    EXPECT_EQ(editors().size(), 1);

    // Two new objects of one kind are two windows.
    QWidget *new1 = conn->OpenObject(otIndex, QStringLiteral("s"), QString(), omDefine, false, 0, -1, {});
    QWidget *new2 = conn->OpenObject(otIndex, QStringLiteral("s"), QString(), omDefine, false, 0, -1, {});
    ASSERT_NE(new1, nullptr);
    ASSERT_NE(new2, nullptr);
    EXPECT_EQ(new1->windowTitle(), QStringLiteral("INDEX - 新規"));
    EXPECT_EQ(editors().size(), 3);
    // The list is a separate copy, so releasing windows does not disturb the loop over it.
    for (MiniIndexEditor *e : editors())
        e->Release();
}

TEST_F(EditorDispatch, OpenModeChoosesTheFirstPageOrTheDefinition)
{
    // Only omSource leads to the source page. The modes for grants and data have no page in this
    // editor and fall back to the first one.
    const struct {
        TOpenMode mode;
        const char *page;
    } cases[] = {{omDefine, "tabDefine"}, {omSource, "tabSource"}, {omGrant, "tabDefine"}, {omData, "tabDefine"}};
    for (const auto &c : cases) {
        auto *w = qobject_cast<MiniIndexEditor *>(
            conn->OpenObject(otIndex, QStringLiteral("s"), QStringLiteral("i1"), c.mode, false, 0, -1, {}));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pagObject->currentWidget()->objectName(), QString::fromLatin1(c.page)) << c.mode;
        // Released in every round, otherwise the next one would find the window of i1 still open
        // and bring it forward instead of choosing a page anew.
        w->Release();
    }
}

TEST_F(EditorDispatch, KindsWithoutAnEditorAndAMissingObjectOpenNothing)
{
    for (int code : {54, 64, 129, 0, 999})
        EXPECT_EQ(conn->OpenObject(code, QStringLiteral("s"), QStringLiteral("x"), omDefine, false, 0, -1, {}), nullptr)
            << code;
    // An index partition opens as its index, by the name before the first dot.
    QWidget *part = conn->OpenObject(otIndexPartition, QStringLiteral("s"), QStringLiteral("i1.p1"), omDefine, false,
                                     0, -1, {});
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->windowTitle().contains(QStringLiteral("i1")));
    static_cast<TktMDIChild *>(part)->Release();

    // The count is taken beforehand so that exactly one message can be shown to come from this
    // call, whatever the sink already holds.
    const qsizetype before = sink.requests().size();
    EXPECT_EQ(conn->OpenObject(otIndex, QStringLiteral("s"), QStringLiteral("gone"), omDefine, false, 0, -1, {}),
              nullptr);
    ASSERT_EQ(sink.requests().size(), before + 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("定義情報を読み込めませんでした。"));
    // A window given up may still be waiting for its deferred deletion. No event loop is running
    // here, so the pending deletions are carried out by hand before the editors are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(EditorDispatch, NewObjectButtonsOpenAnEmptyEditorOrSayItIsNotThereYet)
{
    QObject button;
    // The handler reads the type code from the sender's ImageIndex property, so a bare QObject
    // with that property can stand in for a button.
    button.setProperty("ImageIndex", otIndex);
    conn->actNewExecute(&button);
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors()[0]->windowTitle(), QStringLiteral("INDEX - 新規"));
    editors()[0]->Release();

    // The same button with a code that has no editor: the answer is one message naming the kind,
    // and no window.
    const qsizetype before = sink.requests().size();
    button.setProperty("ImageIndex", otRule);
    conn->actNewExecute(&button);
    ASSERT_EQ(sink.requests().size(), before + 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("RULE の編集画面はまだ用意されていません。"));
}

// Adds nothing but a class of its own. A plain QBuffer receives UTF-16 while this one is treated
// like a file and receives the encoding from the options, so the bytes of the file path can be
// checked without touching a disk.
class DerivedBuffer : public QBuffer {
    Q_OBJECT
};

TEST_F(EditorDispatch, ScriptIntoMemoryIsUtf16AndIntoFilesInTheOptionsEncoding)
{
    // The raw name 日本;"x comes back from the server quoted with its inner quote doubled. Both
    // lines, the definition and the terminator, end in CR LF.
    const QString expected = QStringLiteral("CREATE INDEX \"日本;\"\"x\" ON s.t USING btree (b)\r\n;\r\n");
    QByteArray memory;
    QBuffer buffer(&memory);
    buffer.open(QIODevice::WriteOnly);
    conn->OutputScript(otIndex, QStringLiteral("s"), QStringLiteral("日本;\"x"), buffer, {}, {}, -1, {});
    EXPECT_EQ(memory, EncodeText(expected, TTextEncoding::UTF16LE));
    // Text in memory carries no byte order mark, so a reader can take the bytes as they are.
    EXPECT_FALSE(memory.startsWith("\xff\xfe"));

    for (int encoding : {2, 3, 0}) {
        ScopedValue<int> option(Option.Encoding, encoding);
        QByteArray bytes;
        DerivedBuffer derived;
        // QBuffer accepts another byte array only while it is closed, so this has to come before
        // open().
        derived.setBuffer(&bytes);
        derived.open(QIODevice::WriteOnly);
        conn->OutputScript(otIndex, QStringLiteral("s"), QStringLiteral("日本;\"x"), derived, {}, {}, -1, {});
        // GetFileEncoding() is asked while the option of this round is still set, so the expected
        // bytes follow the same choice as the script.
        EXPECT_EQ(bytes, EncodeText(expected, GetFileEncoding())) << encoding;
    }

    // A failing editor and a kind without one leave the stream as it was, silently.
    const qsizetype before = sink.requests().size();
    // One buffer serves all three calls, so a single byte from any of them would show. An index
    // partition opens as its index in a window, but as a script it writes nothing.
    QByteArray none;
    QBuffer empty(&none);
    empty.open(QIODevice::WriteOnly);
    conn->OutputScript(otIndex, QStringLiteral("s"), QStringLiteral("gone"), empty, {}, {}, -1, {});
    conn->OutputScript(otRule, QStringLiteral("s"), QStringLiteral("i1"), empty, {}, {}, -1, {});
    conn->OutputScript(otIndexPartition, QStringLiteral("s"), QStringLiteral("i1.p"), empty, {}, {}, -1, {});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(sink.requests().size(), before);
}

TEST_F(EditorDispatch, SourceCopiesAreNumberedOrOverwrittenAndFollowTheNameTable)
{
    QTemporaryDir dir;
    ScopedValue<bool> on(Option.SaveBeforeSrc, true);
    // The option's folder ends with its slash. Below it the copies are sorted by schema and then
    // by kind, which gives /s/INDEX.
    ScopedValue<QString> folder(Option.SaveBeforeSrcDir, dir.path() + u'/');
    ScopedValue<bool> renum(Option.SaveBeforeSrcRenum, true);
    ScopedValue<int> encoding(Option.Encoding, 2);
    // Three saves of an unchanged index make three files: numbering goes by the names already
    // taken and does not compare the contents.
    for (int i = 0; i < 3; ++i)
        conn->SaveBeforeSource(QStringLiteral("s"), QStringLiteral("i1"), otIndex, -1, {});
    const QDir index(dir.path() + QStringLiteral("/s/INDEX"));
    EXPECT_EQ(index.entryList(QDir::Files),
              (QStringList{QStringLiteral("i1_00.SQL"), QStringLiteral("i1_01.SQL"), QStringLiteral("i1_02.SQL")}));
    QFile copy(index.filePath(QStringLiteral("i1_01.SQL")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("CREATE INDEX i1 ON s.t USING btree (a)\r\n;\r\n"));

    // Without numbering one file is overwritten; with a header the line comes first.
    {
        // The inner block bounds these options: they return to their earlier values at its end,
        // before the name table is tried.
        ScopedValue<bool> plain(Option.SaveAfterSrc, true);
        ScopedValue<QString> after(Option.SaveAfterSrcDir, dir.path() + QStringLiteral("/after/"));
        ScopedValue<bool> head(Option.SaveAfterSrcHead, true);
        conn->SaveAfterSource(QStringLiteral("s"), QStringLiteral("i1"), otIndex, -1, {});
        conn->SaveAfterSource(QStringLiteral("s"), QStringLiteral("i1"), otIndex, -1, {});
        const QDir afterDir(dir.path() + QStringLiteral("/after/s/INDEX"));
        EXPECT_EQ(afterDir.entryList(QDir::Files), QStringList{QStringLiteral("i1.SQL")});
        QFile f(afterDir.filePath(QStringLiteral("i1.SQL")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Splitting at LF gives the header, the definition, the terminator and an empty rest after
        // the last line end, four parts in all. The CR stays at the end of each line, hence the \r
        // in the expected texts.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_TRUE(lines[0].startsWith("-- ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" 変更後ソース\r").toUtf8())) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QByteArray("CREATE INDEX i1 ON s.t USING btree (a)\r"));
    }

    // The script-name table of the database maps (s, i1, INDEX) to x.
    ScopedValue<QStringList> names(ScriptOption.NameTable,
                                   {QStringLiteral("other=nothing"), conn->ConnectionParam(QStringLiteral("Database"))
                                                                         + QStringLiteral("=s.names")});
    // Numbering is switched off so that the mapped name appears as x.SQL, without a number after
    // it.
    ScopedValue<bool> plain(Option.SaveBeforeSrcRenum, false);
    conn->SaveBeforeSource(QStringLiteral("s"), QStringLiteral("i1"), otIndex, -1, {});
    EXPECT_TRUE(QFile::exists(index.filePath(QStringLiteral("x.SQL"))));
    // Off: nothing is written.
    ScopedValue<bool> off(Option.SaveBeforeSrc, false);
    conn->SaveBeforeSource(QStringLiteral("s"), QStringLiteral("日本"), otIndex, -1, {});
    EXPECT_FALSE(QFile::exists(index.filePath(QStringLiteral("日本.SQL"))));
}

TEST(SourceCopyFileName, TakesTheFirstFreeNumberAndTheHundredthWhenAllAreTaken)
{
    QTemporaryDir dir;
    EXPECT_EQ(SourceCopyFileName(dir.path(), QStringLiteral("t"), false), dir.path() + QStringLiteral("/t.SQL"));
    EXPECT_EQ(SourceCopyFileName(dir.path(), QStringLiteral("t"), true), dir.path() + QStringLiteral("/t_00.SQL"));
    // Takes the numbers 00 to 99, padded to two digits, except 50: that file is created and
    // removed at once, which leaves one gap in the middle.
    for (int i = 0; i < 100; ++i) {
        QFile f(dir.path() + QStringLiteral("/t_%1.SQL").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (i == 50)
            f.remove();
    }
    EXPECT_EQ(SourceCopyFileName(dir.path(), QStringLiteral("t"), true), dir.path() + QStringLiteral("/t_50.SQL"));
    // With the gap filled no two-digit number is free, and the answer becomes t_100.
    QFile f(dir.path() + QStringLiteral("/t_50.SQL"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(SourceCopyFileName(dir.path(), QStringLiteral("t"), true), dir.path() + QStringLiteral("/t_100.SQL"));
}

} // namespace

#include "tst_objeditors.moc"
