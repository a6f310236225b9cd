// The frame every monitor shares: opened once per connection and title, its own box of
// the frame's connections, the caption that names the connection shown, the refresh and
// close actions, the stored size, and closing when its connection goes away.
#pragma once

#include "core/ktconnform.h"

#include <QList>
#include <QPair>
#include <functional>

class QComboBox;
class QMenu;
class QToolButton;
class QToolBar;
class TfrmObject;
class TktFlowLayout;
class TktListView;

class TfrmToolForm : public TktConnForm {
    Q_OBJECT
public:
    // Title: the caption's first part (it ends in " - "); LayoutKey: the window's key
    // below GUI; Image: the window image.
    TfrmToolForm(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image);
    ~TfrmToolForm() override;

    // What a window class may declare again to differ from the frame's usual window:
    // whether one window per connection and title is the rule (else every opening makes
    // a new one), the RecParamCaption style of its connection box's items, and how its
    // caption and (Shorten) task-bar text name a connection.
    static constexpr bool OneWindowPerConnection = true;
    static constexpr int BoxCaptionStyle = 0;
    static QString ConnectionCaption(const TktDBForm *Form, bool Shorten);

    // Opens the window of class T for AOwner: when one of that class already shows
    // AOwner's connection it comes to the front and the opening ends with the silent
    // abort; an error of the first load frees the half-built window and passes on.
    template <class T>
    static T *Create(TfrmObject *AOwner)
    {
        if constexpr (T::OneWindowPerConnection)
            OpenCheck(T::staticMetaObject, T::Title() + T::ConnectionCaption(AOwner, false));
        auto *w = new T(AOwner);
        w->FConnectionCaption = &T::ConnectionCaption;
        w->pnlName->SetCaptionStyle(T::BoxCaptionStyle);
        w->Open(AOwner);
        return w;
    }
    // The caption of a window of Title on Form's connection, named by its connection key.
    static QString WindowCaption(const QString &Title, const TktDBForm *Form);
    // A read-only list of whole rows, one selected at a time, named Name in Parent, with the
    // captions and widths of Columns (a width of 0 keeps the list's own).
    static TktListView *NewReportList(QWidget *Parent, const char *Name,
                                      const QList<QPair<QString, int>> &Columns = {});

    QToolBar *tolCmd = nullptr;
    // The row of the command bar and the panels after it, wrapping in a narrow window.
    QWidget *pnlBar = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;

    TfrmObject *Connection() const;
    void cmbDBNameChange();
    void actExitExecute();
    // Caption and task-bar text from the connection shown, then the window's data under
    // the wait cursor.
    void Reload(QObject *Sender) override;
    // Runs Read, which reads the server, so that it sees the server as it is now and leaves
    // the user's transaction as it is (TktDBForm::ReadPresentState); in a window that reads
    // apart from it (ReadsOutsideTransaction) on the second session of the logon while that
    // transaction is open.
    void ReadPresent(const std::function<void()> &Read);

protected:
    // Reads the window's data from Connection().
    virtual void LoadData() = 0;
    // The window shows the server's sessions and what they wait for: it reads apart from the
    // user's open transaction, which it then shows as it waits, failed or not.
    virtual bool ReadsOutsideTransaction() const { return false; }
    // Asks Done until it answers true, Esc is pressed or five seconds have passed, the
    // windows painted meanwhile: the server shows a change it was asked for a moment later.
    static void WaitUntil(const std::function<bool()> &Done);
    // The tool bar gets its standard actions; windows add theirs before them.
    void AddStandardActions();
    // A panel after the command bar, in its wrapping row (shown).
    void AddBarPanel(QWidget *Panel);
    // The 出力 button (btnOutput) at the tool bar's end: Output's click and the arrow drop
    // PopOutput (popOutput, made here) with Items.
    QToolButton *AddOutputButton(QAction *Output, QMenu *&PopOutput, const QList<QAction *> &Items);
    // The close button (btnExit) at the tool bar's end.
    void AddExitButton();
    void ConnectionChosen() override { cmbDBNameChange(); }

private:
    static void OpenCheck(const QMetaObject &Class, const QString &Caption);
    void Open(TfrmObject *AOwner);

    QString FTitle;
    QString (*FConnectionCaption)(const TktDBForm *, bool) = &TfrmToolForm::ConnectionCaption;
    TktFlowLayout *FBarLayout = nullptr;
};
