// The base class of the object editors and most tool windows: the owner connection
// window whose main connection the window's queries use, the object-type code that is
// also its icon, the new-object and modified flags, the question before a modified
// window closes, the layout kept under GUI, and the answers to the program's window
// messages.
#pragma once

#include "core/ktconst.h"
#include "core/ktdbform.h"
#include "core/ktmdichild.h"

#include <QPointer>

class QComboBox;
class QDialog;
class QKeyEvent;
class QShowEvent;
class QTabWidget;
class QToolBar;

// smShow: a window shown to the user; smText: built hidden only to write DDL text.
enum TSourceMode { smShow, smText };

// The schema prefix generated DDL puts before an object name: QuoteCatalogName(Schema)
// + "." (the schema is the server's: a list item, or the saved value of a box) or
// nothing (blank schema; in smText as the script option Owner says: 0 always, 1 when
// Schema differs from OtherSchema, 2 never).
QString SchemaPrefixText(TSourceMode Mode, int Owner, const QString &Schema, const QString &OtherSchema);

class TktForm : public TktMDIChild {
    Q_OBJECT
public:
    // AOwner decides the owner connection window: a connection window itself; the frame:
    // its current connection window (possibly none); another work window: its owner.
    // A work window is an MDI child of the frame; MDIChild false makes a window of its
    // own (for example a modal one).
    explicit TktForm(QObject *AOwner, bool MDIChild = true);
    ~TktForm() override;

    TktDBForm *OwnerForm() const { return FOwnerForm; }
    // A new owner: every query of the window is closed and bound to its main session.
    void SetOwnerForm(TktDBForm *Value);
    // Binds the window's queries (TDBQuery children, at any depth) to the owner's main
    // session; for queries created after the owner was set.
    void BindQueries();
    // Binds them to Session instead (a query bound elsewhere is closed first).
    void BindQueries(TDBConnection *Session);
    TObjType ObjType() const { return FObjType; }
    void SetObjType(TObjType Value);
    bool IsNew() const { return FIsNew; }
    void SetIsNew(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    // Option UseLowerName as it was when the window was created.
    bool UseLowerName() const { return FUseLowerName; }

    TSourceMode SourceMode = smShow;
    // Set by an editor whose object is (or belongs to) a TOAST table: closing this
    // window then asks nothing. Other windows keep asking.
    bool ToastObjectOpen = false;

    // The first page control among the window's controls, or null.
    QTabWidget *PageControl() const;

    // Overridden by the windows; empty here.
    virtual void ChangedIsNew() {}
    virtual void Compile(QObject *Sender) { Q_UNUSED(Sender); }
    virtual void Reload(QObject *Sender) { Q_UNUSED(Sender); }
    virtual void DBChange(QObject *Sender) { Q_UNUSED(Sender); }
    // The window's layout under its own key below GUI.
    virtual void LoadFormLayout() {}
    virtual void SaveFormLayout() {}
    // The window's own say before it closes (runs before the modified question).
    virtual void FormCloseQuery(bool &CanClose) { Q_UNUSED(CanClose); }

    // The schema prefix generated DDL puts before an object name: QuoteCatalogName(Schema) + "."
    // or nothing (blank schema; in text mode as the script option Owner decides).
    QString SchemaPrefix(const QString &Schema, const QString &OtherSchema) const;
    QString SchemaPrefix(const QString &Schema) const;

    bool CloseQuery() override;
    void Activated() override;
    void WMKtDBChange() override { DBChange(this); }
    void WMKtReload() override { Reload(this); }

    // Sees every key pressed inside the window before its controls do; true swallows
    // it. Ctrl+Page Up / Page Down move to the previous / next page.
    virtual bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // The application event filter's part: a key pressed anywhere goes to FormKeyDown of
    // the work window that holds its receiver, once; true swallows it.
    static bool PreviewKey(QObject *Receiver, QKeyEvent *Event);

    // Shows the window modally in a dialog of its own (not as an MDI child) and returns
    // its modal result, Cancel when it was closed without one; the caller frees the
    // window afterwards.
    int ShowModal();
    // Ends a modal run with the result.
    void SetModalResult(int Value);

protected:
    void BeforeShow() override;
    void closeEvent(QCloseEvent *e) override;
    // The first time the window shows, its command bars "tolCmd" get their wide buttons and
    // FirstShown runs.
    void showEvent(QShowEvent *Event) override;
    // What a window does once, when it first shows with its final size.
    virtual void FirstShown() {}
    // The frame window's size kept under GUI\\Key; a settings store that cannot be
    // written never keeps the window from closing.
    void ReadLayoutSize(const QString &Key);
    void WriteLayoutSize(const QString &Key);

private:
    void setupControls();

    bool FFirstShown = false;

    QPointer<TktDBForm> FOwnerForm;
    TObjType FObjType = 0;
    bool FIsNew = false;
    bool FModified = false;
    bool FUseLowerName = false;
    mutable QPointer<QTabWidget> FPageControl;
    int FModalResult = 0;
    QPointer<QDialog> FModalHost;
};

// A pick list's items replaced without signals, keeping the text the user sees.
void FillKeepingText(QComboBox *Box, const QStringList &Items);

// Every button of a command bar at least as wide as a short caption needs, so that the
// bar's buttons line up whatever their text.
void WidenToolButtons(QToolBar *Bar);

// The work window a widget of a page sits on (the widget itself when it is one), or null.
TktForm *WorkFormOf(QWidget *Widget);
