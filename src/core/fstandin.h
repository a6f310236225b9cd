// The logon the core library offers by itself, until the connection layer registers its
// own logon dialog (SetLogonWindowHandler): a small form for the six logon values and a
// plain connection window that holds the session and tells what it is connected to.
#pragma once

#include "core/ktdbform.h"
#include "platform/db/dbconnection.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

class TktLogonRequest : public QDialog {
    Q_OBJECT
public:
    explicit TktLogonRequest(QWidget *parent = nullptr);

    void SetValues(const TLogonValues &Values);
    TLogonValues Values() const;

private:
    QLineEdit *txtHost, *txtPort, *txtDBName, *txtSchema, *txtUserID, *txtPassword;
};

// A connection window with its main session and a summary of the connection; it has
// no object list.
class TktSessionWindow : public TktDBForm {
    Q_OBJECT
public:
    // Connects (login time-out 15 seconds, the character set of the options); throws
    // the data-access layer's error when the server refuses.
    TktSessionWindow(QObject *AOwner, const TLogonValues &Values);

    TDBConnection dbsMain;

    TDBConnection *MainConnection() override { return &dbsMain; }
    QString ConnectionParam(const QString &Name) const override;
    void ExecuteSQL(const QString &SQLText) override;
    void FormClose(TCloseAction &Action) override;

private:
    QPlainTextEdit *txtInfo;
};

// The core library's logon: the form above, then the connection window.
bool ShowLogonRequest(const TLogonValues &Values, bool AutoPass);
