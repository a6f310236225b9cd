// The database link editor of an Advanced Server database: one link's kind (OCI or
// libpq), remote user and connection string on a form; a new link is created, one of the
// connected user replaced by DROP and CREATE in one transaction, the link tested by a
// query through it, dropped, and written as DDL for the link list's script output.
#pragma once

#include "schemaobj/schemaeditor.h"
#include "schemaobj/dblinksql.h"

class QMenu;
class QToolBar;
class TDBQuery;
class TktCheckBox;
class TktComboBox;
class TktMemo;
class TktRadioButton;
class TktStrEdit;

class TfrmDBLink : public TfrmSchemaEditor {
    Q_OBJECT
public:
    TfrmDBLink(QObject *AOwner, const QString &Owner, const QString &ObjectName, TDbLinkKind wDbLinkKind, bool bPublic,
               bool Shown = true);
    ~TfrmDBLink() override;

    // Opens the editor of the link (a new one for an empty name) or brings its open window
    // forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Owner, const QString &ObjectName,
                           TDbLinkKind wDbLinkKind, bool bPublic, TOpenMode OpenMode);
    // Writes the link's CREATE DATABASE LINK into Stream, then the silent abort; a link that
    // is not there writes nothing. The password is never known: its clause is a comment
    // the server refuses until the real password is written in.
    static void GetScript(TfrmObject *AOwner, const QString &Owner, const QString &ObjectName,
                          TDbLinkKind wDbLinkKind, bool bPublic, QIODevice &Stream);

    QMenu *mnuDBLink = nullptr;
    QAction *actOpen = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbOwner = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    TktCheckBox *chkPublic = nullptr;
    TktRadioButton *rdoOci = nullptr;
    TktRadioButton *rdoLibpq = nullptr;
    TktStrEdit *txtUser = nullptr;
    TktStrEdit *txtPassword = nullptr;
    TktStrEdit *txtUsing = nullptr;
    TktMemo *txtSource = nullptr;

    // The PUBLIC flag and kind the window was opened with.
    bool L_bPublic = false;
    TDbLinkKind L_bDbLinkKind = ptOci;

    QStringList GetSourceCreate();
    // A kind button: the other one unchecked, and a new link's connection string template.
    void KindClick(TktRadioButton *Button);
    void actOpenExecute();
    void actDeleteExecute();
    void UpdateActions() override;

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;
    void Validate() override;
    QStringList BuildScript() override;
    // The compile; a success makes the link's PUBLIC flag the one the window follows.
    void Compile(QObject *Sender) override;

protected:
    QString CaptionKind() const override { return QStringLiteral("DATABASE LINK - "); }
    QString CompileSchema() const override;
    QString CompileName() const override;
    TCompilePattern CompilePattern() const override { return TCompilePattern::B1; }
    bool RefreshesLists() const override { return false; }
    void NewObjectChanged() override;
    void LoadDefinition() override;

private:
    void createControls();
    TDbLinkKind kind() const;

    TDBQuery *qryDBLink = nullptr;
    TDBQuery *qrySQL = nullptr;
};
