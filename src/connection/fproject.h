// The schema filter dialog of the object tree: the schemas the setting 設定 shows, ticked
// in a list and stored per database.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class TfrmProject : public QDialog {
    Q_OBJECT
public:
    // Shows the schemas with the stored ones of Database ticked; on OK stores the ticked
    // ones (list order) and returns true; Cancel stores nothing.
    static bool ShowWindow(QWidget *AOwner, const QString &Database, const QStringList &Schemas);

    TfrmProject(QWidget *Parent, const QStringList &Schemas, const QStringList &Ticked);

    QLabel *lblUserList;
    QListWidget *chkUserList;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    QStringList TickedSchemas() const;
    // Refuses to close while nothing is ticked.
    void btnOkClick();
};
