// The source editor: the CREATE text of one procedure, function, package or type, read
// from the catalogs, edited in the SQL editor and compiled in a transaction that keeps
// the object's privileges; also the writer of that text for script output.
#pragma once

#include "editor/editor.h"
#include "programs/fsample.h"
#include "programs/sourcesql.h"
#include "programs/typealter.h"
#include "relations/fobjeditor.h"

#include <memory>

class QMenu;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfraCross;
class TfraGrant;
class TfrmObject;
struct TObjectEditorArgs;
struct TSQLLiteralRules;
class TktComboBox;
class TktMemo;
class TktStrEdit;
struct TPagePart;

class TfrmSource : public TfrmObjectEditor, public TCodeAssistOwner, public TSampleOwner {
    Q_OBJECT
public:
    TfrmSource(QObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType, qint64 p_intOID,
               bool Shown = true);
    ~TfrmSource() override;

    // Opens the editor of the object (a new one for an empty name), or brings its open
    // window forward and ends with the silent abort.
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType,
                           TOpenMode OpenMode, qint64 p_intOID);
    // Writes the object's CREATE script into Stream: a routine's or a type's, read without a
    // window, then returns; a package's, from its hidden window, then the silent abort.
    // The definitions of all Objects (procedures or functions, by OID) read ahead for a run
    // of GetScript over them (the editor prefetcher of routines).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType,
                          QIODevice &Stream, qint64 p_intOID);

    QToolBar *tolCmd = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *btnSep2 = nullptr;
    QAction *btnSample = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuObject = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;
    TktMemo *txtSource = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;
    QAction *actExec = nullptr;
    QAction *actSample = nullptr;

    qint64 L_intOID = -1;
    bool L_bPLPGSQL = false;
    QString L_strTypLst;
    bool L_blnCreate = true;
    QString L_strDataType;
    QString L_sPreSignature;
    // A type's CREATE text as loaded: what an edit of it is compared with.
    QStringList FLoadedType;

    // The signature of the text as it stands now.
    QString getSignature() const;
    // The editor's lines.
    QStringList SourceLines() const;

    void Compile(QObject *Sender) override;
    void actDeleteExecute();
    void actExecExecute();
    void actSampleExecute();
    void actPrintExecute();
    void actSaveExecute();
    // The name or schema box was left (Sender: which one).
    void txtNameExit(QObject *Sender);
    void UpdateActions();

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;

protected:
    QString CaptionKind() const override;
    int CaptionStyle() const override;
    QString CaptionParams() const override { return L_strTypLst; }
    qint64 SourceOID() const override { return L_intOID; }
    void NewObjectChanged() override;
    QStringList BuildScript() override { return SourceLines(); }
    void LoadPage(int Index) override;
    int SourcePage() const override { return 0; }
    void FirstShown() override;

private:
    void createActions();
    void createControls();
    void ShowDefine();
    void GetSourceCreate(QStringList &Lines);
    void ReadArguments();
    QString TypeWord() const;
    // Runs the compile's statements; a failing statement's line is selected first, where
    // EditorLines gives it (the editor's line of each of Lines, -1 for none).
    void RunSource(const QStringList &Lines, const QList<qsizetype> &EditorLines);
    // What the page says of the routine after its CREATE, part by part, as it now stands.
    QList<TPagePart> routinePageParts();
    // What the page says of the type (a domain when Domain) after its CREATE, part by part,
    // as the type now stands, the type named with ShownSchema (empty: none): comment, owner,
    // privileges, labels and its parts' comments.
    QList<TPagePart> typePageParts(const QString &Schema, const QString &Name, bool Domain, const QString &ShownSchema);
    // Before a type is dropped and made again: false, after saying which, when objects
    // use it (the server would refuse the drop) or it belongs to an extension.
    static bool RecreationAllowed(TfrmObject *Owner, const QString &Schema, const QString &Name);
    // Before the attributes Alter drops are dropped: true when no table column holds the
    // type's values, or when the user, told which columns lose them (and which attributes
    // the same edit renames), goes on.
    static bool DroppingAllowed(TfrmObject *Owner, const QString &Schema, const QString &Name, const TTypeAlter &Alter);
    // How the owner's session reads string constants.
    static TSQLLiteralRules LiteralRules(TfrmObject *Owner);
    void SelectLine(int Line);
    void OnChange();

    // The line end the loaded definition's body was written with.
    QString FLineEnd = QStringLiteral("\n");

    TDBQuery *qrySource = nullptr;
    TDBQuery *qryFunction = nullptr;
    TDBQuery *qrySQL = nullptr;
};
