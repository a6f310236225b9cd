// The source editor on an Advanced Server, played by a scripted fake session: a package's
// head and body read as one text with their headers rewritten, compiled as two statements
// in one transaction, and dropped without CASCADE whatever the box says.
#include "connection/advancedserver.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfake.h"
#include "programs/fsource.h"
#include "programs/programs.h"
#include "programs/sourcesql.h"

#include <QBuffer>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// The head's header is lower case on purpose: the upper-case header expected from both the script
// and the compile can then only come from the rewrite.
const QString kHead = u"create or replace package public.pk is\n  FUNCTION f(x int) RETURN int;\nEND pk"_s;
// The Japanese character in the comment shows whether text outside ASCII survives the export and
// the compile.
const QString kBody = u"CREATE OR REPLACE PACKAGE BODY public.pk IS\n  FUNCTION f(x int) RETURN int IS\n  BEGIN\n"
                      "    RETURN x; -- 値\n  END;\nEND pk"_s;

class SourceEditorEdb : public AdvancedServer {
protected:
    TfrmObject *conn = nullptr;

    void SetUp() override
    {
        AdvancedServer::SetUp();
        // Names are quoted only where they must be (after the frame has read its options).
        Option.UseLowerName = false;
        RegisterProgramEditors();
        script(kEdb14, 140500);
        conn = logon();
        ASSERT_NE(conn, nullptr);
        // One row carries both sources in separate columns. Its oid is the value the compile test
        // later expects in L_intOID.
        server->On(PackageSourceSQL(140500))
            .Columns({"pkgheadsrc:text", "pkgbodysrc:text", "oid:int4"})
            .Row({kHead, kBody, "16500"});
        // Transaction control and the editor's own statements succeed; the object lists
        // are not read again here (the fake has no catalog to give them).
        server->SetFailUnscripted(false);
        SetRefreshObjectWindowsHandler([] {});
    }
    // Callers take the log's size before an action and pass it here, so statements sent earlier,
    // such as those of the logon, stay out of the comparison.
    QStringList sentSince(qsizetype from) const { return server->Received().mid(from); }
};

TEST_F(SourceEditorEdb, APackageIsItsHeadAndBodyWithTheirHeadersRewritten)
{
    const struct {
        const char *what;
        int owner;
        QString prefix;
    } cases[] = {{"schema always", 0, u"public."_s}, {"schema never", 2, QString()}};
    for (const auto &c : cases) {
        const ScopedValue<int> owner(ScriptOption.Owner, c.owner);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otPackage, u"public"_s, u"pk"_s, buffer, {}, {}, -1, {});
        const QByteArray bytes = buffer.data();
        // The buffer holds UTF-16, two bytes to a unit, so the byte count is halved to get the
        // length fromUtf16 wants.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                                bytes.size() / 2);
        // Head and body each end in a line with just a semicolon, with an empty line between them.
        // Lines are joined by CR LF and the last one is closed by it too. Only the two header
        // lines differ from the source; the rest keeps its case and indentation.
        EXPECT_EQ(text, QStringList({u"CREATE OR REPLACE PACKAGE "_s + c.prefix + u"pk IS"_s,
                                     u"  FUNCTION f(x int) RETURN int;"_s, u"END pk"_s, u";"_s, QString(),
                                     u"CREATE OR REPLACE PACKAGE BODY "_s + c.prefix + u"pk IS"_s,
                                     u"  FUNCTION f(x int) RETURN int IS"_s, u"  BEGIN"_s, u"    RETURN x; -- 値"_s,
                                     u"  END;"_s, u"END pk"_s, u";"_s})
                                .join(u"\r\n"_s)
                            + u"\r\n"_s)
            << c.what;
    }
    EXPECT_TRUE(server->Received().contains(FoldStatement(PackageSourceSQL(140500))));
}

TEST_F(SourceEditorEdb, CompileSendsHeadAndBodyInOneTransaction)
{
    // The oid is passed as -1, so the 16500 checked below must come from the scripted row.
    auto *e = qobject_cast<TfrmSource *>(conn->OpenObject(otPackage, u"public"_s, u"pk"_s, omSource, false, 0, -1, {}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->L_intOID, 16500);
    EXPECT_TRUE(e->L_bPLPGSQL);
    EXPECT_TRUE(e->windowTitle().startsWith(u"PACKAGE - public.pk"_s)) << e->windowTitle().toStdString();
    // Taken after the editor has opened, so its own reads of the package are not counted as part
    // of the compile.
    const qsizetype from = server->Received().size();
    e->Compile(nullptr);
    const QStringList sent = sentSince(from);
    // The section from the first line feed on is the body without its header, so the header is
    // spelled out here and the remainder must arrive unchanged.
    const QStringList expected{
        u"BEGIN"_s,
        FoldStatement(u"CREATE OR REPLACE PACKAGE public.pk IS\n  FUNCTION f(x int) RETURN int;\nEND pk"_s),
        FoldStatement(u"CREATE OR REPLACE PACKAGE BODY public.pk IS\n"_s + kBody.section(u'\n', 1)),
        u"COMMIT"_s};
    // Only the first four statements are compared; whatever follows the COMMIT is left open. A
    // shorter log fails, since mid then returns fewer entries.
    EXPECT_EQ(sent.mid(0, expected.size()), expected);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    e->SetModified(false);
    e->Release();
}

TEST_F(SourceEditorEdb, APackageIsDroppedWithoutCascade)
{
    auto *e = qobject_cast<TfrmSource *>(conn->OpenObject(otPackage, u"public"_s, u"pk"_s, omSource, false, 0, -1, {}));
    ASSERT_NE(e, nullptr);
    const qsizetype from = server->Received().size();
    // The answer is yes with the box ticked, yet the statement expected below has no CASCADE.
    sink.answerWith(IDYES, {}, {true});
    e->actDeleteExecute();
    // value(0) gives an empty string when nothing was sent, so that case fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(sentSince(from).value(0), u"DROP PACKAGE public.pk"_s);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    // No event loop runs in the test, and processEvents leaves deferred deletes alone, so they are
    // delivered explicitly.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
