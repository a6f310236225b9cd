// The DDL preview window and its layout under GUI\SQLPREVIEW.
#include "relations/fddlprev.h"

#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "relations/ddlscript.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Restoring and storing the placement both take the key from here, so the two cannot drift apart.
QString previewLayoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\SQLPREVIEW");
}

constexpr int PreviewHelpContext = 50800;
constexpr int PreviewImage = 10;
constexpr QSize PreviewDesignSize(640, 440);

} // namespace

// Builds the controls and wires their clicks; the script, names, icon and title are filled in by
// ShowWindow afterwards.
TfrmDDLPreview::TfrmDDLPreview(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDDLPreview"));
    setProperty("HelpContext", PreviewHelpContext);
    resize(PreviewDesignSize);
    txtLog = new TktMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    // Matches the check box, which starts unchecked; chkModifySourceClick keeps the two in step
    // from then on.
    txtLog->SetReadOnly(true);
    chkModifySource = new QCheckBox(QStringLiteral("ソースを変更可能にする"), this);
    chkModifySource->setObjectName(QStringLiteral("chkModifySource"));
    btnOK = new QPushButton(QStringLiteral("開始(&E)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnSave = new QPushButton(QStringLiteral("&SQL出力"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(chkModifySource);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog, 1);
    layout->addLayout(bottom);

    connect(btnOK, &QPushButton::clicked, this, &TfrmDDLPreview::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDDLPreview::btnCancelClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmDDLPreview::btnSaveClick);
    connect(chkModifySource, &QCheckBox::clicked, this, &TfrmDDLPreview::chkModifySourceClick);
}

bool TfrmDDLPreview::ShowWindow(QStringList &ASQL, const QString &Schema, const QString &ObjName)
{
    // With the option off ASQL stays exactly as the caller passed it.
    if (!Option.ShowDDL)
        return true;
    TfrmDDLPreview dialog(frmMain);
    // With the box hidden, the user has no way here to lift the read-only state set in the
    // constructor.
    dialog.chkModifySource->hide();
    dialog.FSchema = Schema;
    dialog.FObjName = ObjName;
    if (frmMain)
        dialog.setWindowIcon(frmMain->imgMain->Icon(PreviewImage));
    dialog.setWindowTitle(DDLPreviewCaption(Schema, ObjName));
    RestoreWindowPlacement(previewLayoutKey(), dialog);
    ApplyControlSettings(dialog.txtLog);
    dialog.txtLog->Lines()->Assign(ASQL);
    // Undo must not be able to take back the loading of the script itself.
    dialog.txtLog->EmptyUndoBuffer();
    dialog.txtLog->SetRowCol(0, 0);

    // Closing by Escape ends a QDialog with 0 (Rejected), not with mrCancel (2), so the test is
    // for mrOK alone and everything else counts as cancelled.
    const bool started = ExecModal(dialog) == mrOK;
    // The dialog lives on this stack frame, so its text can still be read after it has closed. A
    // cancelled preview leaves ASQL untouched.
    if (started)
        ASQL = dialog.txtLog->Lines()->ToStringList();
    // Runs after a cancel too, so a moved or resized window is remembered either way.
    StoreWindowPlacement(previewLayoutKey(), dialog);
    return started;
}

void TfrmDDLPreview::btnOKClick()
{
    done(mrOK);
}

void TfrmDDLPreview::btnCancelClick()
{
    done(mrCancel);
}

// Saving leaves the preview open, so the script can still be started or cancelled. An empty name
// means there is nothing to write.
void TfrmDDLPreview::btnSaveClick()
{
    const QString name = AskOutputFileName(this, DDLScriptFileName(FSchema, FObjName), DDLScriptFileFilter,
                                           QStringLiteral("SQL文の保存"), QStringLiteral("SQL"));
    if (!name.isEmpty())
        SaveScript(name);
}

bool TfrmDDLPreview::SaveScript(const QString &FileName)
{
    try {
        // A false result returns without a message from here; only an exception is shown below,
        // and the completion message needs a true result.
        if (!SaveUserTextFile(FileName, txtLog->Lines()->ToStringList(), std::nullopt, GetFileEncoding(), true))
            return false;
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
    ShowMessageBox(QStringLiteral("SQL文の保存が完了しました。"), MB_OK | MB_ICONINFORMATION);
    return true;
}

void TfrmDDLPreview::chkModifySourceClick()
{
    txtLog->SetReadOnly(!chkModifySource->isChecked());
}
