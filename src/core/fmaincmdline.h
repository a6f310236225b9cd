// The logon values the program's command line gives.
#pragma once

#include <QString>
#include <QStringList>

// "/U=", "/PS=", "/D=", "/H=", "/P=", "/S=": the prefix compared in upper case, the value
// kept as typed; a later argument with the same prefix wins.
struct TCommandLineLogon {
    QString User;
    QString Password;
    QString Database;
    QString Host;
    QString Port;
    QString Schema;
};
TCommandLineLogon ParseCommandLine(const QStringList &Args);
