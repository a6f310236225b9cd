// The logon dialog: the six logon values, the list of registered connections kept
// under DATABASE, and the logon itself, which opens a connection window and comes
// back with the values kept when the server refuses.
#pragma once

#include "connection/connlist.h"
#include "core/ktdbform.h"

#include <QDialog>
#include <exception>

class QAction;
class QTreeWidgetItem;
class TktCheckBox;
class TktListView;
class TktNumEdit;
class TktStrEdit;

class TfrmLogon : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogon(QWidget *parent = nullptr);

    // Shows the dialog (unless AutoPass) and logs on; true when a connection window
    // was opened. A refused logon shows why and the dialog comes back.
    static bool ShowWindow(const QString &Host, const QString &Port, const QString &DBName, const QString &Schema,
                           const QString &UserID, const QString &Password, bool AutoPass);
    // The same as the frame's logon handler.
    static bool ShowLogon(const TLogonValues &Values, bool AutoPass);

    TktStrEdit *txtUserID, *txtPassword, *txtDatabase, *txtHost, *txtSchema;
    TktNumEdit *txtPort;
    TktCheckBox *chkSave;
    TktListView *lstUserID;
    QAction *actOk, *actCancel, *actUp, *actDown, *actDel, *actImport;

    // The items of lstUserID: the entry a list item stands for, and a new item.
    static TConnectionEntry ItemEntry(const QTreeWidgetItem *Item);
    static QTreeWidgetItem *AddEntryItem(TktListView *List, const TConnectionEntry &Entry);

    TLogonValues Values() const;
    void SetValues(const TLogonValues &Values);
    // What a logon with nothing typed reaches, as libpq sees it: the local server (the
    // host of PGHOST, else none: the Unix socket), PGPORT or 5432, PGUSER or the login
    // user, PGDATABASE or "postgres". No password: libpq looks in .pgpass itself.
    static TLogonValues LocalServerDefaults();

    void LoadConnectionList();
    void SaveConnectionList(bool WithLastUsed);
    void LoadLayout();
    void SaveLayout();

    // OK: trims the fields and checks them; true when the dialog may close with OK.
    bool ValidateFields();
    // Logs on with the field values (the connection window is created). While the
    // server is reached the shown dialog keeps answering: only Cancel (or Esc) stays
    // enabled, and it gives the attempt up. True when a connection window was opened;
    // otherwise LogonFailure holds the error, none when the user gave up.
    bool RunLogon();
    std::exception_ptr LogonFailure() const { return FFailure; }
    bool Connecting() const { return FConnecting; }
    void actOkExecute();
    void actUpExecute();
    void actDownExecute();
    void actDelExecute();
    void actImportExecute();
    void lstUserIDSelect();

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateActions();
    void MoveItem(int Delta);
    // The fields checked: closes with OK, after logging on when ShowWindow runs it.
    void AcceptFields();
    void SetConnecting(bool On);
    void CentreOnFrame();

    bool FLogonOnOk = false;   // set by ShowWindow: OK logs on before closing
    bool FConnecting = false;
    bool FCancelled = false;
    std::exception_ptr FFailure;
};

// The port check of the dialog: empty when the text names a port from 1 to 65535,
// else the warning to show.
QString PortRangeProblem(const QString &Port);
