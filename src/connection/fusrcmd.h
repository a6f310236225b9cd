// The editor of the user-defined commands "ユーザー定義コマンド": the command files of the
// shared data folder listed by number, each shown with its name, number, shortcut,
// flags and SQL, saved, added, deleted and reverted. The frame's Tools menu opens it.
#pragma once

#include <QDialog>

class QAction;
class QCheckBox;
class QKeySequenceEdit;
class QListWidget;
class TktMemo;
class TktNumEdit;
class TktStrEdit;

class TfrmUserCommand : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserCommand(QWidget *parent = nullptr);
    ~TfrmUserCommand() override;

    // Runs the editor modally; afterwards, also after an error, the frame and the
    // connection windows build their command menus again.
    static int ShowWindow(QWidget *Parent = nullptr);

    QListWidget *lstCommand = nullptr;
    TktStrEdit *txtName = nullptr;
    QKeySequenceEdit *hotCommand = nullptr;
    TktNumEdit *txtSeq = nullptr;
    QCheckBox *chkDialog = nullptr, *chkError = nullptr, *chkSQLWindow = nullptr;
    TktMemo *txtSQL = nullptr;
    QAction *actSave = nullptr, *actAdd = nullptr, *actDelete = nullptr, *actRestore = nullptr, *actExit = nullptr;

    int FBIndex = -1;         // the command whose values are shown
    bool FModified = false;   // the shown values changed since loading or saving

    // Lists the command files and shows the first.
    void ListCommands();
    // Shows the selected command's file.
    void LoadCommand();
    // Writes the shown values under the typed name; false when refused or failed.
    bool SaveCommand();
    void actSaveExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRestoreExecute();
    void UpdateActions();

protected:
    void done(int r) override;

private:
    void changed();
    void selectionChanged(int Row);
    // Sorts the list by name and then by number and selects Name.
    void sortEntries(const QString &Name);
    // "情報が変更されています。登録しますか？": true to go on (saved or not), false to stay.
    bool askSaveChanges();

    bool FLoading = false;
};

// Registers the editor as the opener of its frame window.
void RegisterUserCommandWindow();
