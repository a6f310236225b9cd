// The frame the backup and restore windows share: the user choice, the log file and the
// program boxes, the result log page, and the runs of the program with their messages.
#pragma once

#include "monitor/ftoolform.h"
#include "output/dumptool.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TktMemo;
class TktRadioGroup;
class TktStrEdit;
class QComboBox;

class TfrmDumpForm : public TfrmToolForm {
    Q_OBJECT
public:
    TfrmDumpForm(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image,
                 const QString &ToolName);

    QAction *btnExec = nullptr;
    QTabWidget *pagMain = nullptr;
    QWidget *tabSelect = nullptr;
    QWidget *tabOption = nullptr;
    QWidget *tabLog = nullptr;
    TktRadioGroup *rdoUserID = nullptr;
    QLabel *lblUserID = nullptr;
    TktStrEdit *txtUserID = nullptr;
    QCheckBox *chkLog = nullptr;
    TktStrEdit *txtLogFile = nullptr;
    QPushButton *btnLogFile = nullptr;
    TktStrEdit *txtPgm = nullptr;
    QPushButton *btnPgm = nullptr;
    TktMemo *txtLog = nullptr;

    // The connection the program is given.
    TDumpConnection DumpConnection() const;
    // Runs the program once per argument list; the log shows each command line and the
    // program's output, and is written to the log file when one is chosen. Finish, when
    // given, runs once every run has succeeded (before the log is written) and may fail
    // with EFileError. Returns the message of the first run that failed (the later ones
    // are not made) or of Finish, or empty.
    QString RunProgram(const QList<QStringList> &Runs, const std::function<void()> &Finish = {});
    // An empty entry, the login roles and the group roles, sorted; the text stays.
    void FillRoles(QComboBox *Box);

protected:
    // What a run of Program whose session is Application waits for, when the server says
    // it waits for a lock (DumpLockWaitText); empty otherwise.
    QString lockWaitText(const QString &Program, const QString &Application);
    // The message of a run that did not succeed (empty when it did), from the program's
    // arguments, how it ended and the lines it printed.
    virtual QString FailureText(const QString &Program, const QStringList &Arguments, const TRunResult &Result,
                                const QStringList &Output) const;
    // The window, its page control and program row named after Kind ("Exp" gives TfrmExp,
    // pagExp, txtExpPgm and btnExpPgm).
    void NameControls(const QString &Kind);
    // A check failed: its message, the page and the control to go to.
    bool Fail(const QString &Text, QWidget *Page, QWidget *Control);
    void rdoUserIDClick();
    void chkLogClick();
    // Fills the user, log and program boxes; an empty program box after the search
    // goes with the message MissingText.
    void LoadCommon(const QString &UserID, const QString &LogFile, const QString &Program);
    bool CheckLogAndProgram(const QString &EmptyText, const QString &MissingText);
    void ShowMissingProgram(const QString &Text);
    void pagChange();
    QWidget *optionGroup(const QString &Title, const QList<QCheckBox *> &Boxes);
    QCheckBox *check(const char *Name, const QString &Caption);

private:
    QString FToolName;
};
