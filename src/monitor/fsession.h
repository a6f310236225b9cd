// The session monitor: the server sessions of one connection's database with the
// statement each runs; the program's own session in blue; a chosen session terminated.
#pragma once

#include "monitor/factivity.h"

class QMenu;

class TfrmSession : public TfrmActivityMonitor {
    Q_OBJECT
public:
    explicit TfrmSession(TfrmObject *AOwner);
    static QString Title();

    TktListView *lstSession = nullptr;
    QAction *actKill = nullptr;
    QMenu *mnuSession = nullptr;

    // Asks, ends the selected session and reads the list again.
    void actKillExecute();

protected:
    QString ListSQL(int DBVer) const override;
    QString DatabaseParam() const override;
    QString CellText(const TDBQuery &Query, int Index) const override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void updateActions();
    // Waits, repainting, until the server no longer lists the ended process Pid: at most a
    // few seconds, and Esc stops the wait.
    void WaitUntilGone(int Pid);
    // The first value of SQL's first row, read on the connection's read session; a null
    // string without a row.
    QString readOne(const QString &SQL);
};
