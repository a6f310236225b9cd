// The list of the users and tables found in a dump, from which the import window takes
// its targets.
#pragma once

#include <QDialog>

class QAction;
class QListWidget;
class TfrmImpdp;

class TfrmImpdpList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImpdpList(TfrmImpdp *AOwner);
    ~TfrmImpdpList() override;
    // Shows the list for AOwner's mode and applies the chosen entries to its lists; the
    // whole-database mode has nothing to choose.
    static void ShowWindow(TfrmImpdp *AOwner);

    QAction *btnSelect = nullptr;
    QAction *btnRefresh = nullptr;
    QAction *btnExit = nullptr;
    QListWidget *lstObject = nullptr;

    // Reads the dump again (after asking) and refills the list.
    void btnRefreshClick();
    void WMReload();
    // The chosen entries in list order.
    QStringList SelectedEntries() const;
    // What the chosen entries make of the import window's lists in Mode 1 or 2.
    static void ApplyChoice(TfrmImpdp *Owner, int Mode, const QStringList &Chosen);

private:
    void fill();
    void loadSize();
    void saveSize();

    TfrmImpdp *FOwner;
};
