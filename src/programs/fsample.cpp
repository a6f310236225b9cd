// The sample viewer window and its sample files.
#include "programs/fsample.h"

#include "core/ktapp.h"
#include "core/ktconst.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "editor/ktmemo.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <span>

using namespace Qt::StringLiterals;

namespace {

// Maps an object kind to a sample SQL file and shows its text in a read-only window that belongs
// to the editor asking for it. Both public entry points lead to show, which takes the window from
// the editor's SampleWindow pointer or creates one, resolves the file, reads it and only then
// fills the memo. The placement is read from the registry when a window is created and written
// back when it is destroyed. Destruction also clears the editor's pointer, so the next request
// builds a new window.
struct TSampleFile {
    int ObjectType;
    const char *Name;
};

// The source editor's kinds and the aggregate editor's, each editor reading only its own.
const TSampleFile SourceSamples[] = {
    {otProcedure, "procedure.sql"}, {otFunction, "function.sql"}, {otPackage, "package.sql"},
    {otPackageBody, "packagebody.sql"}, {otType, "type.sql"},
};
const TSampleFile AggregateSamples[] = {{otAggregate, "aggregate.sql"}};

const QString SampleLayoutKey = RegRoot + u"\\GUI\\SAMPLE"_s;

// The window states as they are stored: normal, minimized, maximized.
enum { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

} // namespace

TfrmSample::TfrmSample(TktForm *AOwner) : TktForm(AOwner, false), FEditor(AOwner)
{
    setObjectName(u"frmSample"_s);
    setWindowTitle(u"サンプル"_s);
    // A tool window of its editor that stays above the frame and has no task button.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlSample = new QWidget(this);
    pnlSample->setObjectName(u"pnlSample"_s);
    auto *panel = new QVBoxLayout(pnlSample);
    panel->setContentsMargins(0, 0, 0, 0);
    tolCmd = new QToolBar(pnlSample);
    tolCmd->setObjectName(u"tolCmd"_s);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExit = new QToolButton(tolCmd);
    btnExit->setObjectName(u"btnExit"_s);
    btnExit->setText(u"終了(&X)"_s);
    btnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addWidget(btnExit);
    connect(btnExit, &QToolButton::clicked, this, &TfrmSample::btnExitClick);
    txtSample = new TktMemo(pnlSample);
    txtSample->setObjectName(u"txtSample"_s);
    txtSample->SetReadOnly(true);
    panel->addWidget(tolCmd);
    panel->addWidget(txtSample, 1);
    layout->addWidget(pnlSample);
}

TfrmSample::~TfrmSample()
{
    FormDestroy();
}

void TfrmSample::FormDestroy()
{
    // The flag lets the layout be saved and the editor's pointer be released just once, however
    // often this is called.
    if (FDestroyed)
        return;
    FDestroyed = true;
    SaveLayout();
    // FEditor may already be null, and the cast gives null for an editor that is no TSampleOwner.
    // The pointer is cleared only while it still names this window, so an entry for another window
    // stays.
    if (auto *host = dynamic_cast<TSampleOwner *>(FEditor.data()); host && host->SampleWindow == this)
        host->SampleWindow = nullptr;
}

QString TfrmSample::SampleFileName(int ObjectType, bool Aggregate)
{
    QString name;
    // The two tables have different lengths, so both are turned into spans to give the conditional
    // one common type. A code found in neither leaves the name empty.
    for (const TSampleFile &file : Aggregate ? std::span<const TSampleFile>(AggregateSamples)
                                             : std::span<const TSampleFile>(SourceSamples))
        if (file.ObjectType == ObjectType)
            name = QString::fromLatin1(file.Name);
    if (name.isEmpty())
        return QString();
    const QString path = DataDir + ktdir::Sample + name;
    const QString shipped = AppDir + ktdir::Sample + name;
    // The shipped file is copied only when the data folder has none. The path is returned whether
    // or not a file ends up there, so show tests for the file itself.
    if (!QFileInfo::exists(path) && QFileInfo::exists(shipped)) {
        QDir().mkpath(DataDir + ktdir::Sample);
        QFile::copy(shipped, path);
    }
    return path;
}

int TfrmSample::ShowWindow(TktForm *AOwner, int ObjectType)
{
    return show(AOwner, ObjectType, false);
}

int TfrmSample::ShowWindowAgr(TktForm *AOwner, int ObjectType)
{
    return show(AOwner, ObjectType, true);
}

int TfrmSample::show(TktForm *AOwner, int ObjectType, bool Aggregate)
{
    // An owner that is no TSampleOwner gives null here; nothing then remembers its window, and
    // each call creates another.
    auto *host = dynamic_cast<TSampleOwner *>(AOwner);
    TfrmSample *window = host ? host->SampleWindow.data() : nullptr;
    if (!window) {
        window = new TfrmSample(AOwner);
        if (host)
            host->SampleWindow = window;
        // Icon, caption and placement are set on creation only; a later call for the same editor
        // replaces the text alone.
        window->SetImageIndex(99);
        window->setWindowTitle(GetObjTypeName(ObjectType) + u" - サンプル"_s);
        window->LoadLayout();
    }
    const QString file = SampleFileName(ObjectType, Aggregate);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        ShowMessageBox(u"ファイルが見つかりません。"_s, MB_OK | MB_ICONWARNING);
        // A window already on screen goes through the normal close, while one just created and
        // never shown is released directly.
        if (window->isVisible())
            window->close();
        else
            window->Release();
        return 0;
    }
    QString text;
    bool read = false;
    try {
        read = ReadUserTextFile(file, text, TTextFileUse::Open, GetFileEncoding());
    } catch (const std::exception &e) {
        ShowException(e);
    }
    if (!read) {
        // A window shown before keeps the sample it shows.
        if (!window->isVisible())
            window->Release();
        return 0;
    }
    {
        // A read-only editor refuses every change, its loading included.
        window->txtSample->SetReadOnly(false);
        // The guard makes the memo read-only again when the block ends, even if SetText throws.
        const auto readOnly = qScopeGuard([window] { window->txtSample->SetReadOnly(true); });
        window->txtSample->SetText(text);
    }
    // Filling the memo is no edit by the user, and with the undo buffer emptied, undo cannot bring
    // back the sample shown before.
    window->txtSample->SetModified(false);
    window->txtSample->EmptyUndoBuffer();
    window->Show();
    window->raise();
    return 0;
}

void TfrmSample::btnExitClick()
{
    close();
}

void TfrmSample::LoadLayout()
{
    // The pointer position is taken before the registry is read, so the window opens where the
    // pointer was on entry.
    const QPoint cursor = QCursor::pos();
    TktRegistry reg;
    try {
        if (!reg.OpenKey(SampleLayoutKey, true))
            return;
    } catch (const std::exception &) {
        return;
    }
    const int state = reg.GetInteger(u"WindowState"_s, wsNormal);
    // A maximized window returns before any stored size is applied. A stored minimized state falls
    // through and opens at normal size.
    if (state == wsMaximized) {
        setWindowState(Qt::WindowMaximized);
        return;
    }
    resize(reg.GetInteger(u"Width"_s, width()), reg.GetInteger(u"Height"_s, height()));
    PlaceAtCursor(*this, cursor);
}

void TfrmSample::SaveLayout()
{
    // The destructor reaches this code, and an exception leaving a destructor would end the
    // program, so a registry failure just loses the layout.
    try {
        TktRegistry reg;
        if (!reg.OpenKey(SampleLayoutKey, true))
            return;
        const int state = isMinimized() ? wsMinimized : isMaximized() ? wsMaximized : wsNormal;
        reg.WriteInteger(u"WindowState"_s, state);
        // Minimized and maximized windows store their state alone, which keeps the last normal
        // rectangle in the registry.
        if (state != wsNormal)
            return;
        reg.WriteInteger(u"Left"_s, x());
        reg.WriteInteger(u"Top"_s, y());
        reg.WriteInteger(u"Width"_s, width());
        reg.WriteInteger(u"Height"_s, height());
    } catch (const std::exception &) {
    }
}
