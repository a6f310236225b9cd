// The server-information window: the server's databases with the properties of the
// chosen one, the run-time parameters with a search and a category filter and their
// change for the session or (as a superuser) for the server, the server's
// postgresql.auto.conf, and the version, start time and file locations.
#pragma once

#include "monitor/ftoolform.h"

class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class TDBConnection;
class TDBQuery;
class TktComboBox;
class TktListView;
class TktMemo;
class TktStrEdit;

class TfrmDB : public TfrmToolForm {
    Q_OBJECT
public:
    explicit TfrmDB(TfrmObject *AOwner);
    static QString Title();

    QTabWidget *pagDB = nullptr;
    QWidget *tabDbInfo = nullptr;
    QWidget *tabParam = nullptr;
    QWidget *tabAutoConf = nullptr;
    QWidget *tabVersion = nullptr;
    QTreeWidget *lstDbList = nullptr;
    TktListView *lstDbInfo = nullptr;
    QWidget *pnlFind = nullptr;
    TktStrEdit *txtFind = nullptr;
    QToolButton *btnFind = nullptr;
    QLabel *lblCategory = nullptr;
    TktComboBox *cmbCategory = nullptr;
    TktListView *lstParameter = nullptr;
    TktMemo *txtAutoConfData = nullptr;
    QListWidget *lstVersion = nullptr;
    QMenu *popParam = nullptr;
    QAction *actChangeParam = nullptr;
    QAction *actAlterSystem = nullptr;
    QAction *actAlterSystemReset = nullptr;
    QAction *actAlterSystemResetAll = nullptr;
    TDBQuery *qryDB = nullptr;

    bool HasSuperUser = false;

    void LoadCategoryList();
    void LoadDatabaseTree();
    void LoadDatabaseInfo();
    void LoadParameterList(const QString &Search, const QString &Category);
    void LoadVersionInfo();
    void LoadAutoConf();
    bool IsSuperUser(const QString &UserName);
    // Asks for the value and sets it for the own session (user and superuser contexts).
    void ChangeSessionParameter();
    // 0 ALTER SYSTEM SET, 1 its reset to the default, 2 RESET ALL; each followed by a
    // configuration reload.
    void AlterSystemParameter(int Mode);
    void UpdateActions();
    // The parameter's value as the server has it (the list marks a value waiting for a
    // restart).
    static QString SettingOf(const QTreeWidgetItem *Item);
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift) override;

protected:
    void LoadData() override;
    bool ReadsOutsideTransaction() const override { return true; }
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildDbInfoPage();
    void BuildParamPage();
    void FormResize();
    // The number columns and the window's first width, from the lists' fonts.
    void FitColumns();
    QTreeWidgetItem *SelectedParameter() const;
    // Once Session has read the configuration again after Loaded (pg_conf_load_time), the
    // parameters whose new value waits for the server's restart: every one, or Name alone.
    QStringList PendingRestart(TDBConnection &Session, const QString &Loaded, const QString &Name);
    // The selected parameter's name, or empty.
    QString SelectedName() const;
    void Handle(QAction *Action, const std::function<void()> &Handler);
    void Guarded(const std::function<void()> &Handler);

    QTimer *FTreeDelay = nullptr;
    bool FAlterSystem = false;
};
