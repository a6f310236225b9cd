// The import of registered connections kept by earlier versions of the program into
// this version's list (the logon dialog's "接続先リストの取込").
#pragma once

#include <QDialog>

class QAction;
class TktListView;

class TfrmConnection : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConnection(QWidget *parent = nullptr);

    // AList is the logon dialog's list of registered connections. True when entries
    // were imported; a silent abort when there is nothing to import.
    static bool ShowWindow(TktListView *AList);

    // The version keys looked at, oldest first; the last is this version's own.
    static const QStringList Versions;
    // The number of a version key: "KVQ21R" is 21, "KVQ" and "KVQR" are 1.
    static int VersionNumber(const QString &Version);

    TktListView *lstUserID;
    QAction *actImport, *actExit;

    // One item per entry of an earlier version; false when none was found.
    bool LoadCandidates();
    // Adds the selected items to AList and to DATABASE, skipping entries it holds.
    void ImportSelected(TktListView *AList);
    void LoadLayout();
    void SaveLayout();

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
