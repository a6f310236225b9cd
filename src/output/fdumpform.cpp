// The shared frame of the backup and restore windows.
#include "output/fdumpform.h"

#include "connection/fobject.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktstsbar.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Builds a three-page window around a command-line program and runs that program. A derived window
// fills the selection page, calls LoadCommon to load the shared boxes, checks them with
// CheckLogAndProgram and hands its argument lists to RunProgram. The boxes themselves are the
// state: DumpConnection and RunProgram read them when called, so the checks have to come first.
// During a run the window is disabled, and pagChange takes that as the sign to leave the log page
// alone. Failures come back as message texts, an empty text meaning success.
TfrmDumpForm::TfrmDumpForm(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image,
                           const QString &ToolName)
    : TfrmToolForm(AOwner, Title, LayoutKey, Image), FToolName(ToolName)
{
    btnExec = Named(new QAction(u"実行(&E)"_s, this), "btnExec");
    actExit->setObjectName(u"btnExit"_s);
    tolCmd->addActions({btnExec, actExit});
    AddBarPanel(pnlName);

    pagMain = new QTabWidget(this);
    layout()->addWidget(pagMain);
    tabSelect = Named(new QWidget, "tabSelect");
    tabOption = Named(new QWidget, "tabOption");
    tabLog = Named(new QWidget, "tabLog");
    pagMain->addTab(tabSelect, u"選択"_s);
    pagMain->addTab(tabOption, u"オプション"_s);
    pagMain->addTab(tabLog, u"結果ログ"_s);

    auto *optionLayout = new QGridLayout(tabOption);
    rdoUserID = new TktRadioGroup(u"rdoUserID"_s, u" 接続ユーザーID "_s,
                                  {u"現行ユーザーIDを使用"_s, u"ユーザーIDを指定"_s}, 2, tabOption);
    lblUserID = Named(new QLabel(u"(ユーザーID)"_s), "lblUserID");
    txtUserID = Named(new TktStrEdit, "txtUserID");
    auto *userRow = new QHBoxLayout;
    userRow->addWidget(rdoUserID);
    userRow->addWidget(lblUserID);
    userRow->addWidget(txtUserID);
    // The shared rows fill rows 0 to 2 of a three-column grid; a derived window adds its own
    // options from row 3 on.
    optionLayout->addLayout(userRow, 0, 0, 1, 3);
    chkLog = check("chkLog", u"ログ出力"_s);
    txtLogFile = Named(new TktStrEdit, "txtLogFile");
    btnLogFile = Named(new QPushButton(u"..."_s), "btnLogFile");
    optionLayout->addWidget(chkLog, 1, 0);
    optionLayout->addWidget(txtLogFile, 1, 1);
    optionLayout->addWidget(btnLogFile, 1, 2);
    txtPgm = new TktStrEdit;
    btnPgm = new QPushButton(u"..."_s);
    optionLayout->addWidget(new QLabel(u"使用ツール"_s), 2, 0);
    optionLayout->addWidget(txtPgm, 2, 1);
    optionLayout->addWidget(btnPgm, 2, 2);

    auto *logLayout = new QVBoxLayout(tabLog);
    txtLog = Named(new TktMemo, "txtLog");
    txtLog->SetReadOnly(true);
    logLayout->addWidget(txtLog);

    connect(rdoUserID, &TktRadioGroup::Clicked, this, [this] { rdoUserIDClick(); });
    // QCheckBox::clicked comes from a click, not from setChecked, which is why LoadCommon sets the
    // enabled state of the log boxes itself.
    connect(chkLog, &QCheckBox::clicked, this, [this] { chkLogClick(); });
    connect(pagMain, &QTabWidget::currentChanged, this, [this] { pagChange(); });
    connect(btnLogFile, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QString(), txtLogFile->text(),
                                                       u"ログファイル(*.LOG);;すべてのファイル(*.*)"_s);
        // A cancelled dialog returns an empty name, and the path already in the box then stays.
        if (!f.isEmpty())
            txtLogFile->setText(f);
    });
    connect(btnPgm, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), txtPgm->text(),
                                                       u"実行ファイル(*);;すべてのファイル(*.*)"_s);
        if (!f.isEmpty())
            txtPgm->setText(f);
    });
}

// The base constructor leaves the window, the page control and the program row unnamed, since the
// names depend on the derived window, whose constructor calls this.
void TfrmDumpForm::NameControls(const QString &Kind)
{
    setObjectName(u"Tfrm"_s + Kind);
    pagMain->setObjectName(u"pag"_s + Kind);
    txtPgm->setObjectName(u"txt"_s + Kind + u"Pgm"_s);
    btnPgm->setObjectName(u"btn"_s + Kind + u"Pgm"_s);
}

// The box has no parent yet; it gets one when it is added to a layout that is set on a widget.
QCheckBox *TfrmDumpForm::check(const char *Name, const QString &Caption)
{
    return Named(new QCheckBox(Caption), Name);
}

QWidget *TfrmDumpForm::optionGroup(const QString &Title, const QList<QCheckBox *> &Boxes)
{
    auto *group = new QGroupBox(Title);
    auto *layout = new QVBoxLayout(group);
    for (QCheckBox *box : Boxes)
        layout->addWidget(box);
    // The stretch keeps the boxes at the top when a neighbouring group in the same grid row is
    // taller.
    layout->addStretch();
    return group;
}

TDumpConnection TfrmDumpForm::DumpConnection() const
{
    TDumpConnection c;
    if (TfrmObject *conn = Connection()) {
        c.Server = conn->ConnectionParam(u"Server"_s);
        c.Port = conn->ConnectionParam(u"Port"_s);
        c.User = conn->ConnectionParam(u"User_Name"_s);
        c.Password = conn->ConnectionParam(u"Password"_s);
        c.Database = conn->ConnectionParam(u"Database"_s);
        c.DBVer = conn->DBVer;
    }
    // A chosen but blank user counts as the connection's own user. Connected as "app", typing
    // "backup" gives User "backup" with an empty password, while typing "app" keeps the password.
    if (rdoUserID->ItemIndex() == 1 && !txtUserID->text().trimmed().isEmpty()) {
        // Another user's password is not known here: pg_dump looks for it itself.
        if (txtUserID->text().trimmed() != c.User.trimmed())
            c.Password.clear();
        c.User = txtUserID->text().trimmed();
    }
    return c;
}

// Returns false in every case, so that a check can end with return Fail(...). The page is turned
// before the focus is set, because the control may sit on a page that is not showing.
bool TfrmDumpForm::Fail(const QString &Text, QWidget *Page, QWidget *Control)
{
    ShowMessageBox(Text, 48);
    if (Page)
        pagMain->setCurrentWidget(Page);
    if (Control)
        Control->setFocus();
    return false;
}

void TfrmDumpForm::rdoUserIDClick()
{
    const bool given = rdoUserID->ItemIndex() == 1;
    txtUserID->setEnabled(given);
    lblUserID->setEnabled(given);
    if (!given)
        txtUserID->clear();
}

void TfrmDumpForm::chkLogClick()
{
    txtLogFile->setEnabled(chkLog->isChecked());
    btnLogFile->setEnabled(chkLog->isChecked());
    if (!chkLog->isChecked())
        txtLogFile->clear();
}

// An empty UserID or LogFile means that the choice is off, which is also how StoreOptions in the
// backup window saves it.
void TfrmDumpForm::LoadCommon(const QString &UserID, const QString &LogFile, const QString &Program)
{
    rdoUserID->SetItemIndex(UserID.trimmed().isEmpty() ? 0 : 1);
    txtUserID->setText(UserID.trimmed());
    rdoUserIDClick();
    chkLog->setChecked(!LogFile.isEmpty());
    txtLogFile->setText(LogFile);
    txtLogFile->setEnabled(chkLog->isChecked());
    btnLogFile->setEnabled(chkLog->isChecked());
    txtPgm->setText(Program);
    // The stored path goes in first and is replaced only by a program that was found. If the
    // search finds nothing, the old path stays in the box and CheckLogAndProgram judges it when a
    // run is asked for.
    const QString found = FindDumpTool(FToolName, Program, Connection() ? Connection()->DBVer : 0);
    if (!found.isEmpty())
        txtPgm->setText(found);
}

// Call it after LoadCommon: the box is empty here only when no path was stored and the search
// found none.
void TfrmDumpForm::ShowMissingProgram(const QString &Text)
{
    if (!txtPgm->text().isEmpty())
        return;
    pagMain->setCurrentWidget(tabOption);
    txtPgm->setFocus();
    ShowMessageBox(Text, 48);
}

// The first failed check ends the method. The program path is judged trimmed, just as RunProgram
// later starts it, and a symbolic link to an executable file passes.
bool TfrmDumpForm::CheckLogAndProgram(const QString &EmptyText, const QString &MissingText)
{
    if (chkLog->isChecked() && txtLogFile->text().trimmed().isEmpty())
        return Fail(u"ログ出力ファイルを入力して下さい。"_s, tabOption, txtLogFile);
    if (txtPgm->text().trimmed().isEmpty())
        return Fail(EmptyText, tabOption, txtPgm);
    const QFileInfo program(txtPgm->text().trimmed());
    if (!program.isFile() || !program.isExecutable())
        return Fail(MissingText, tabOption, txtPgm);
    return true;
}

void TfrmDumpForm::pagChange()
{
    // The log file's contents show when the page is turned to, unless a run just wrote
    // the log (the window is disabled while it runs).
    if (pagMain->currentWidget() != tabLog || !isEnabled() || txtLogFile->text().trimmed().isEmpty())
        return;
    QFile file(txtLogFile->text().trimmed());
    // A file that cannot be opened leaves the shown log as it is. The text is read in the local
    // 8-bit encoding, the one RunProgram writes it in.
    if (file.open(QIODevice::ReadOnly))
        txtLog->Lines()->SetText(QString::fromLocal8Bit(file.readAll()));
}

QString TfrmDumpForm::RunProgram(const QList<QStringList> &Runs, const std::function<void()> &Finish)
{
    // Disabling has to come before the page is turned to the log: setCurrentWidget fires
    // pagChange, which would otherwise load the old log file into the memo just cleared.
    setEnabled(false);
    auto enable = qScopeGuard([this] { setEnabled(true); });
    txtLog->Lines()->Clear();
    pagMain->setCurrentWidget(tabLog);
    const QString program = txtPgm->text().trimmed();
    // Lives until the method returns, so one password file serves all the runs, and a change of
    // the user boxes cannot split them between users.
    const TDumpPassFile passFile(DumpConnection());
    QString failure;
    // Ends at the first failure: of three lists with the second failing, the third is never
    // started.
    for (qsizetype i = 0; i < Runs.size() && failure.isEmpty(); ++i) {
        if (i > 0) {
            txtLog->Lines()->Add(QString());
            txtLog->Lines()->Add(QString(200, u'-'));
        }
        txtLog->Lines()->Add(CommandLineText(program, Runs[i]));
        txtLog->Lines()->Add(QString());
        QStringList output;
        QProcessEnvironment environment = passFile.Environment();
        // The name is made anew for each run, so that lockWaitText finds this run's session and
        // not that of an earlier one.
        const QString application = DumpApplicationName(program);
        environment.insert(u"PGAPPNAME"_s, application);
        // A run that keeps the window waiting says what for, once a second: a lock that
        // the user's own uncommitted work holds would otherwise keep it waiting unseen.
        QElapsedTimer running;
        running.start();
        qint64 looked = 0;
        QString told;
        const auto tick = [&] {
            // Limits the server queries however often tick is called. Calls at 300 and 900 ms
            // return at once; one at 1040 ms looks and sets looked to 1040, so the next look comes
            // at 2040 ms or later.
            if (running.elapsed() - looked < 1000)
                return;
            looked = running.elapsed();
            const QString text = lockWaitText(program, application);
            // The same wait is logged once, not every second. An empty answer leaves told alone,
            // so a wait that returns with the same text is not logged again.
            if (text.isEmpty() || text == told)
                return;
            told = text;
            txtLog->Lines()->Add(text);
            if (frmMain)
                frmMain->stsMain->SetPanelText(2, text);
        };
        const TRunResult result = RunAndCapture(
            program, Runs[i],
            [this, &output](const QString &Line) {
                txtLog->Lines()->Add(Line);
                // output holds only what the program printed, while the memo also has the command
                // line and the lock messages, which FailureText must not take for program output.
                output << Line;
            },
            environment, tick);
        // The status bar is reset only if a lock message was put there.
        if (!told.isEmpty() && frmMain)
            frmMain->SetDefMessage();
        failure = FailureText(program, Runs[i], result, output);
        if (!failure.isEmpty())
            txtLog->Lines()->Add(failure);
    }
    // Only EFileError becomes a message here; another exception leaves the method, and the guard
    // still enables the window again.
    if (failure.isEmpty() && Finish) {
        try {
            Finish();
        } catch (const EFileError &e) {
            failure = e.message();
            txtLog->Lines()->Add(failure);
        }
    }
    // The log is saved after failed runs too, with the failure text already in it. A failure to
    // save can only go into the returned text, which is then not empty even though Finish may have
    // done its work.
    if (chkLog->isChecked() && !txtLogFile->text().trimmed().isEmpty()) {
        try {
            SaveBinaryFile(txtLogFile->text().trimmed(), txtLog->Lines()->Text().toLocal8Bit());
        } catch (const EFileError &e) {
            const QString text = u"ログファイルに書き込めませんでした。\r\n"_s + e.message();
            failure = failure.isEmpty() ? text : failure + u"\r\n"_s + text;
        }
    }
    return failure;
}

QString TfrmDumpForm::lockWaitText(const QString &Program, const QString &Application)
{
    TfrmObject *conn = Connection();
    if (!conn || !ServerHas(TServerFeature::ActivityWaitEvents, conn->DBVer))
        return {};
    TDumpLockWait wait;
    // A separate flag is needed because a row may have empty fields, such as the relation of a
    // lock that is not on a table.
    bool waiting = false;
    try {
        ReadPresent([&] {
            TDBQuery *q = conn->OpenSQL(DumpLockWaitSQL(), {QString::number(conn->MYSID), Application});
            const auto close = qScopeGuard([q] { q->Close(); });
            if (q->Eof())
                return;
            waiting = true;
            // The fields are taken by position and must keep the column order of DumpLockWaitSQL.
            wait = {q->Fields(0)->AsString(), q->Fields(1)->AsString(), q->Fields(2)->AsString(),
                    q->Fields(3)->AsBoolean(), q->Fields(4)->AsString()};
        });
    } catch (const std::exception &) {
        // The look is a courtesy: a session that cannot read now leaves the run as it is.
        return {};
    }
    return waiting ? DumpLockWaitText(Program, wait, conn->TransactionCaption()) : QString();
}

// The arguments go unused here; they are passed for an override whose message depends on how the
// program was called.
QString TfrmDumpForm::FailureText(const QString &Program, const QStringList &, const TRunResult &Result,
                                  const QStringList &Output) const
{
    return ToolFailureText(Program, Result, Output);
}

void TfrmDumpForm::FillRoles(QComboBox *Box)
{
    if (!Connection())
        return;
    // Clearing the box also wipes its text, so the text is saved first and put back after the
    // entries are in.
    const QString text = Box->currentText();
    QStringList users, roles;
    Connection()->GetUser(users, false);
    Connection()->GetRole(roles);
    QStringList all;
    // Names are compared trimmed, so one that is in both lists appears once.
    for (const QString &r : std::as_const(users) + roles)
        if (!r.trimmed().isEmpty() && !all.contains(r.trimmed()))
            all << r.trimmed();
    all.sort();
    Box->clear();
    Box->addItem(QString());
    Box->addItems(all);
    Box->setCurrentText(text);
}
