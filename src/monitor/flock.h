// The lock monitor: the locks held or awaited in one connection's database with their
// session; waiting locks in red, the program's own in blue. It changes nothing.
#pragma once

#include "monitor/factivity.h"

class QToolButton;

class TfrmLock : public TfrmActivityMonitor {
    Q_OBJECT
public:
    explicit TfrmLock(TfrmObject *AOwner);
    static QString Title();
    // The colour of waiting locks (RGB 255,0,0).
    static QColor WaitingColor();

    TktListView *lstLock = nullptr;
    QToolButton *btnRollback = nullptr;
    QToolButton *btnExit = nullptr;

protected:
    QString ListSQL(int DBVer) const override;
    QString DatabaseParam() const override;
    QString CellText(const TDBQuery &Query, int Index) const override;
    QColor RowColor(const QTreeWidgetItem *Item) const override;
};
