// The dialog that offers a database's statistics snapshots for deletion, by date.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class TfrmPerform;

class TfrmStatList : public QDialog {
    Q_OBJECT
public:
    TfrmStatList(QWidget *Parent, const QStringList &Dates);

    QListWidget *lstLog = nullptr;

    // Shows the file names of S as dates, none checked; true when closed with "削除(&D)",
    // and then the checked entries' indexes in Checked.
    static bool ShowWindow(TfrmPerform *AOwner, const QStringList &S, QList<int> &Checked);
    QList<int> CheckedIndexes() const;
};
