// The sample viewer: a read-only SQL sample for the kind of object an editor shows, read
// from the sample folder of the shared data folder. Each editor keeps at most one.
#pragma once

#include "core/ktforms.h"

#include <QPointer>

class QToolBar;
class QToolButton;
class TfrmSample;
class TktMemo;

// An editor that offers samples: its one sample window, null when none is open.
class TSampleOwner {
public:
    virtual ~TSampleOwner() = default;
    QPointer<TfrmSample> SampleWindow;
};

class TfrmSample : public TktForm {
    Q_OBJECT
public:
    explicit TfrmSample(TktForm *AOwner);
    ~TfrmSample() override;

    // Shows the sample of ObjectType for the editor AOwner (the source editor's codes 51
    // to 55), in the editor's sample window, created when it has none. A kind without a
    // sample file says "ファイルが見つかりません。" and closes that window. The result
    // carries nothing.
    static int ShowWindow(TktForm *AOwner, int ObjectType);
    // The same for the aggregate editor (code 128).
    static int ShowWindowAgr(TktForm *AOwner, int ObjectType);

    // The sample file of a code in either table: DataDir + "sample/" + its name; empty for
    // a code without one. A file missing there is first copied from the samples shipped
    // beside the program, so a user's own edited samples are never overwritten.
    static QString SampleFileName(int ObjectType, bool Aggregate);

    QWidget *pnlSample = nullptr;
    QToolBar *tolCmd = nullptr;
    QToolButton *btnExit = nullptr;
    TktMemo *txtSample = nullptr;

    void btnExitClick();
    void LoadLayout();
    void SaveLayout();

private:
    static int show(TktForm *AOwner, int ObjectType, bool Aggregate);
    void FormDestroy();

    QPointer<QObject> FEditor; // a plain object pointer: read while the editor is being destroyed
    bool FDestroyed = false;
};
