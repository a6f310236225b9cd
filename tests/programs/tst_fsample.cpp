// The sample viewer: the sample file of each kind, read in the file encoding of the
// options into a read-only editor without a change mark or undo; one window per editor,
// reused and refilled; a kind without a sample or a missing file says so and closes the
// window; a user's own sample in the data folder is never overwritten by the shipped one.
#include "support/messagesink.h"
#include "support/scopedvalue.h"

#include "core/ktconst.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "programs/fsample.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace Qt::StringLiterals;
using testsupport::MessageRecorder;
using testsupport::ScopedValue;

namespace {

// An editor that can own a sample window.
class SampleHost : public TktForm, public TSampleOwner {
public:
    SampleHost() : TktForm(nullptr, false) {}
};

class SampleViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_dataDir.emplace(DataDir, m_data.path() + u'/');
        // The test programs' folder holds the shipped samples beside them.
        m_appDir.emplace(AppDir, QCoreApplication::applicationDirPath() + u'/');
        ASSERT_TRUE(QFile::exists(AppDir + ktdir::Sample + u"function.sql"_s)) << "samples not shipped";
    }

    QString sampleText(SampleHost &host) const
    {
        // The editor hands its lines back with CR LF between them.
        return host.SampleWindow ? host.SampleWindow->txtSample->GetText().replace(u"\r\n"_s, u"\n"_s) : QString();
    }

    QTemporaryDir m_data;
    std::optional<ScopedValue<QString>> m_dataDir;
    std::optional<ScopedValue<QString>> m_appDir;
};

TEST_F(SampleViewer, EveryKindShowsItsShippedSample)
{
    const struct {
        int Code;
        bool Aggregate;
        const char *File;
    } cases[] = {
        {otProcedure, false, "procedure.sql"},   {otFunction, false, "function.sql"},
        {otPackage, false, "package.sql"},       {otPackageBody, false, "packagebody.sql"},
        {otType, false, "type.sql"},             {otAggregate, true, "aggregate.sql"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        SampleHost host;
        MessageRecorder messages;
        if (c.Aggregate)
            TfrmSample::ShowWindowAgr(&host, c.Code);
        else
            TfrmSample::ShowWindow(&host, c.Code);
        EXPECT_TRUE(messages.requests().isEmpty());
        ASSERT_TRUE(host.SampleWindow);
        const QString shipped = LoadTextFile(AppDir + ktdir::Sample + QString::fromLatin1(c.File));
        EXPECT_FALSE(shipped.trimmed().isEmpty());
        EXPECT_EQ(sampleText(host), shipped);
        // The shipped sample was installed into the data folder, which is where it is read.
        EXPECT_TRUE(QFile::exists(DataDir + ktdir::Sample + QString::fromLatin1(c.File)));
        TktMemo *memo = host.SampleWindow->txtSample;
        EXPECT_TRUE(memo->ReadOnly());
        EXPECT_FALSE(memo->Modified());
        EXPECT_FALSE(memo->CanUndoEdit());
        EXPECT_TRUE(host.SampleWindow->isVisible());
        EXPECT_EQ(host.SampleWindow->windowTitle(), GetObjTypeName(c.Code) + u" - サンプル"_s);
    }
}

TEST_F(SampleViewer, KindWithoutSampleWarnsAndLeavesNoWindow)
{
    const struct {
        int Code;
        bool Aggregate;
    } cases[] = {
        {otTable, false},
        {otAggregate, false}, // the aggregate's sample belongs to the aggregate editor only
        {otFunction, true},   // and the function's to the source editor
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        SampleHost host;
        MessageRecorder messages;
        if (c.Aggregate)
            TfrmSample::ShowWindowAgr(&host, c.Code);
        else
            TfrmSample::ShowWindow(&host, c.Code);
        ASSERT_EQ(messages.requests().size(), 1);
        EXPECT_EQ(messages.last().Text, u"ファイルが見つかりません。"_s);
        EXPECT_EQ(messages.last().Flags & 0xF0, MB_ICONWARNING);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(host.SampleWindow);
    }
}

TEST_F(SampleViewer, WindowIsReusedRefilledAndClosedWhenItsFileGoes)
{
    SampleHost host;
    MessageRecorder messages;
    TfrmSample::ShowWindow(&host, otFunction);
    ASSERT_TRUE(host.SampleWindow);
    QPointer<TfrmSample> first = host.SampleWindow;

    // A user's own sample is read as it stands now, and never replaced by the shipped one.
    const QString own = DataDir + ktdir::Sample + u"function.sql"_s;
    SaveTextFile(own, u"-- 自分のサンプル\nSELECT 1;\n"_s);
    TfrmSample::ShowWindow(&host, otProcedure);
    TfrmSample::ShowWindow(&host, otFunction);
    EXPECT_EQ(host.SampleWindow, first);
    EXPECT_EQ(sampleText(host), u"-- 自分のサンプル\nSELECT 1;\n"_s);

    // Its file removed (and none shipped), the reused window is closed after the warning.
    ASSERT_TRUE(QFile::remove(DataDir + ktdir::Sample + u"procedure.sql"_s));
    QTemporaryDir noSamples;
    ScopedValue<QString> appDir(AppDir, noSamples.path() + u'/');
    TfrmSample::ShowWindow(&host, otProcedure);
    ASSERT_EQ(messages.requests().size(), 1);
    EXPECT_EQ(messages.last().Text, u"ファイルが見つかりません。"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host.SampleWindow);
    EXPECT_FALSE(first);
}

TEST_F(SampleViewer, TwoEditorsHaveTheirOwnWindowsAndAnEditorTakesItsWindowAlong)
{
    auto *one = new SampleHost;
    SampleHost two;
    TfrmSample::ShowWindow(one, otFunction);
    TfrmSample::ShowWindow(&two, otType);
    ASSERT_TRUE(one->SampleWindow && two.SampleWindow);
    EXPECT_NE(one->SampleWindow, two.SampleWindow);
    EXPECT_EQ(sampleText(two), LoadTextFile(AppDir + ktdir::Sample + u"type.sql"_s));
    EXPECT_NE(sampleText(*one), sampleText(two));

    QPointer<TfrmSample> oneWindow = one->SampleWindow;
    delete one;
    EXPECT_FALSE(oneWindow);
    EXPECT_TRUE(two.SampleWindow);
}

TEST_F(SampleViewer, FileIsReadInTheEncodingOfTheOptions)
{
    const QString text = u"-- 型のサンプル\nCREATE TYPE t AS (a integer);\n"_s;
    ScopedValue<int> encoding(Option.Encoding, 0); // CP932
    ASSERT_TRUE(QDir().mkpath(DataDir + ktdir::Sample));
    SaveTextFile(DataDir + ktdir::Sample + u"type.sql"_s, text, TTextEncoding::Ansi);
    SampleHost host;
    TfrmSample::ShowWindow(&host, otType);
    EXPECT_EQ(sampleText(host), text);
}

// A user's own sample with a NUL byte: the viewer says where before it shows anything; a
// No shows nothing, a Yes shows the whole file, the NUL marked, not the text cut there.
TEST_F(SampleViewer, ASampleWithANulByteIsToldAndShownWholeOnlyOnAYes)
{
    ASSERT_TRUE(QDir().mkpath(DataDir + ktdir::Sample));
    SaveBinaryFile(DataDir + ktdir::Sample + u"type.sql"_s, QByteArray("-- a\n") + '\0' + QByteArray("CREATE TYPE t;\n"));
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "no" : "yes");
        MessageRecorder messages;
        messages.answerWith(answer);
        SampleHost host;
        TfrmSample::ShowWindow(&host, otType);
        ASSERT_EQ(messages.requests().size(), 1);
        EXPECT_TRUE(messages.last().Text.contains(u"2 行目に NUL 文字があります（全 1 個）"_s))
            << messages.last().Text.toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (answer == IDNO)
            EXPECT_FALSE(host.SampleWindow);
        else
            EXPECT_EQ(sampleText(host), u"-- a\n\uFFFDCREATE TYPE t;\n"_s);
    }
}

} // namespace
