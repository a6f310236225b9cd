// The base of every object editor: its page control guarded by the compile question,
// the revert question, the common actions and the window size under its own key. The
// editors give their pages' loads and their compile.
#pragma once

#include "controls/ktdialog.h"
#include "core/ktforms.h"
#include "relations/compilerun.h"

#include <functional>
#include <initializer_list>
#include <memory>

class QAction;
class QComboBox;
class QIODevice;
class QMenu;
class QToolButton;
class QTabWidget;
class QToolBar;
class TDBQuery;
class TfraCross;
class TfraGrant;
class TfrmObject;
class TktComboBox;
class TktMemo;
class TktStrEdit;


class TfrmObjectEditor : public TktForm {
    Q_OBJECT
public:
    // LayoutKey: the subkey of GUI that keeps the window size ("INDEX", "POLUCY", ...).
    // A window built only to write its object's DDL is no MDI child (Shown false) and
    // never appears.
    TfrmObjectEditor(QObject *AOwner, const QString &LayoutKey, bool Shown = true);

    // The caption of an existing object: Kind (for example "INDEX - ") and the object
    // in the caption style (4 schema and name, 6 schema, table and name, 1 owner and
    // name, 5 schema, name and arguments, 7 name alone), each with the connection.
    static QString EditorCaption(TfrmObject *Owner, const QString &Kind, int Style, const QString &Schema,
                                 const QString &Name, const QString &Table = QString(),
                                 const QString &Params = QString());
    // The first step of every editor's opening: an open window of Class with Caption is
    // brought to the front and the opening ends with the silent abort (EBroughtForward),
    // before anything of a second window is built. A new object (empty name) never matches.
    static void BringForwardOpenWindow(const QMetaObject &Class, const QString &Caption);
    // The question before a drop, "オブジェクトを削除しますか？" with No the default, answered
    // Yes. Given Cascade, the box offers "CASCADE オプション" and sets *Cascade from it.
    static bool AskDrop(bool *Cascade = nullptr);
    // The last steps of the opening of a built editor: the first page by Mode (the
    // definition page when the editor lacks that page), IsNew for an empty name, the
    // load, then the window shows. A load that fails (its message shown) frees the
    // window and ends with the silent abort. The shown window, owned by the frame.
    static TfrmObjectEditor *ShowEditor(std::unique_ptr<TfrmObjectEditor> Editor, TOpenMode Mode, bool New);
    // The middle of every editor's GetScript on a window built with Shown false: the
    // text mode, the definition page loaded, the DDL of ScriptLines into Stream (see
    // WriteEditorScript), then the silent abort.
    [[noreturn]] static void WriteScript(std::unique_ptr<TfrmObjectEditor> Editor, QIODevice &Stream);
    // The whole opening of the editor T of an object known by its name alone (caption
    // style 7 under Kind): a new one for an empty name, on the definition page.
    template <class T>
    static QWidget *OpenByName(TfrmObject *Owner, const QString &Kind, const QString &ObjectName, TOpenMode Mode)
    {
        if (!ObjectName.isEmpty())
            BringForwardOpenWindow(T::staticMetaObject, EditorCaption(Owner, Kind, 7, QString(), ObjectName));
        return ShowEditor(std::make_unique<T>(Owner, ObjectName), ObjectName.isEmpty() ? omDefine : Mode,
                          ObjectName.isEmpty());
    }
    // The definition documents of the editors' menus (SetReportList), installed by the
    // output services: the names of the definitions that serve an object type, and the
    // writing of one definition's document for an object. Without them no item is offered.
    using TReportLister = std::function<QStringList(int ObjectType)>;
    using TReportWriter = std::function<void(TfrmObject &Owner, const QString &RepName, int ObjectType,
                                             const QString &Schema, const QString &Name)>;
    static TReportLister &ReportLister();
    static TReportWriter &ReportWriter();
    // The load of a window built with Shown false for output: the text mode and the
    // definition page loaded.
    void LoadHidden();

    // New-object form ("<kind>新規") or the object's caption; the name panel and the
    // pages an existing object needs follow through NewObjectChanged.
    void ChangedIsNew() override;

    QTabWidget *pagObject = nullptr;
    QAction *actCompile = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actDelete = nullptr;
    QAction *actExit = nullptr;
    // Only the table, index, view, materialized view and source editors show these.
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;

    // The revert action: asks "全ての変更を取り消しますか？" while modified, then loads again;
    // a failed load has said why and goes no further.
    void Reload(QObject *Sender) override;
    // After a rollback of its connection the editor reads the object again, unless it holds
    // edits of its own (a changed definition, a row being edited) that a load would lose.
    void WMKtRolledBack(TktDBForm *Form) override;
    // Loads the active page (also after a revert); clears Modified.
    void pagObjectChange();
    // Asked before another page is shown: false keeps the current page.
    bool pagObjectChanging();
    // The compile is offered while modified or on the source page.
    void actCompileUpdate();
    // Save is offered for an existing object without unapplied edits.
    void actSaveUpdate();

    void LoadFormLayout() override;
    void SaveFormLayout() override;

    // The compile action: the edited state as a script, previewed and run by the
    // editor's pattern on the owner connection's main session; a success loads again.
    void Compile(QObject *Sender) override;

protected:
    // The compile's protocol with this editor's parts (checks, script, source copies, the
    // reload after it); an editor may change a step before it runs the request.
    TCompileRequest MakeCompileRequest();
    // Runs a request on the owner connection; the errors it does not show itself are shown.
    void RunCompile(const TCompileRequest &Request);
    // The parts of the compile each editor gives.
    virtual TCompilePattern CompilePattern() const { return TCompilePattern::A; }
    virtual bool CompilePreview() const { return true; }
    // The script cannot run inside a transaction block (TCompileRequest::OutsideTransaction).
    virtual bool CompileOutsideTransaction() const { return false; }
    // The names the preview shows and proposes as a file name: by default the texts of
    // the name panel's boxes (AddNamePanel), empty without them.
    virtual QString CompileSchema() const;
    virtual QString CompileName() const;
    // Shows its warning and throws the silent abort when a check fails.
    virtual void Validate() {}
    // The script of the active page, each statement followed by a line ";".
    virtual QStringList BuildScript() = 0;
    // Source copies of the object's DDL before and after a change, through the owner
    // connection window with CompileSchema, CompileName, SourceOID and SourceTable.
    virtual void SaveBeforeSource();
    virtual void SaveAfterSource();
    virtual qint64 SourceOID() const { return -1; }
    virtual QString SourceTable() const { return QString(); }

    // The caption's parts: the kind word ("INDEX - "), the style, and for style 6 the
    // table, for style 5 the argument types. Schema and name are CompileSchema and
    // CompileName.
    virtual QString CaptionKind() const = 0;
    virtual int CaptionStyle() const { return 4; }
    virtual QString CaptionParams() const { return QString(); }
    // The existing object's caption from the current controls.
    QString ObjectCaption() const;
    // The editor's own part of the new/existing switch (the name panel enabled only for
    // a new object, pages an existing object needs hidden for a new one).
    virtual void NewObjectChanged() {}

    // The object's complete DDL after a load in text mode: by default the text of the
    // window's "txtSource", which the load fills in text mode; empty without one.
    virtual QStringList ScriptLines();
    // What the script output writes after ScriptLines: what the object's text leaves out
    // (its comment, its owner). Empty by default.
    virtual QStringList ScriptAfter() { return {}; }
    // The load found no row for the object: "定義情報を読み込めませんでした。" (error icon)
    // in a shown window, nothing in text mode; then the silent abort.
    [[noreturn]] void DefinitionNotFound();
    // The index of the page named Name ("tabDefine", "tabSource" ...), -1 without one.
    int PageIndex(const QString &Name) const;
    // Whether a successful compile makes the connection windows read their lists again.
    virtual bool RefreshesLists() const { return true; }

    // The editor's load of the page at Index (the catalog reads of its Part).
    virtual void LoadPage(int Index) = 0;
    // The index of the source page, -1 without one.
    virtual int SourcePage() const { return PageIndex(QStringLiteral("tabSource")); }
    // Call once the editor has added its pages.
    void ConnectPages();
    // A query of the window named Name with its statement (none when SQL is empty); it
    // is bound to the owner's main session by BindQueries.
    TDBQuery *NewQuery(const char *Name, const QString &SQL);
    // Runs Load, a page's load. When it ends with the silent abort (the object went away,
    // its message shown) a window the user already has closes; at opening the abort
    // ends the construction instead.
    void LoadOrClose(const std::function<void()> &Load);
    // LoadOrClose with FLoading set while Load runs; Modified is cleared after it.
    void LoadFlagged(const std::function<void()> &Load);
    // The save action's work: Lines written to a file the user picks (proposed as
    // "schema.name.sql" in the option FileDir), in the Encoding option's encoding without
    // a byte-order mark; "スクリプトが出力されました。"; FileDir follows the chosen folder.
    void SaveLinesToChosenFile(const QStringList &Lines);
    // The print action's work: Lines printed under the title "schema.name".
    void PrintLines(const QStringList &Lines);
    // The end of a successful drop: "オブジェクトが削除されました。", the lists read again,
    // the window closed.
    void ObjectDropped();
    // The actions' enabled states follow Modified and the page: Update runs now, after
    // every changed() and every 200 ms while the window lives.
    void FollowActions(std::function<void()> Update);
    // A change of the form outside a load modifies the window and updates its actions.
    void changed();
    // True while a load fills the controls: changed() then does nothing.
    bool FLoading = false;
    // The usual part of the new/existing switch: NamePanel enabled only for a new object,
    // ExistingPages shown only for an existing one, and for a new object the focus on
    // NewFocus (when given).
    void ShowNewOrExisting(QWidget *NamePanel, std::initializer_list<QWidget *> ExistingPages,
                           QWidget *NewFocus = nullptr);
    // The compile offered as actCompileUpdate says, the drop for an existing object.
    void UpdateCompileDelete();
    // A warning with Message, the focus on Control, then the silent abort.
    [[noreturn]] static void Refuse(QWidget *Control, const QString &Message);
    // Runs Statement on the owner connection under the hourglass; an error is shown and
    // gives false.
    bool RunDrop(const QString &Statement);
    // The end of a drop that leaves the object lists as they are: its message, then the
    // window closes.
    void DroppedKeepingLists();
    // Code completion on Editor at the caret's client position with Query; an error is shown.
    void CodeAssistOn(TktMemo *Editor, int X, int Y, TDBQuery *Query);
    // The script of a compile that replaces the object by Body: nothing for a blank Body
    // (a bare DROP must not run), Body alone for a new object, else what Replace makes of
    // Body.
    QStringList RecreatingScript(const QStringList &Body,
                                 const std::function<QStringList(const QStringList &Body)> &Replace) const;
    // The source page's text after a load: empty, or while SourcePage is shown or the
    // window writes DDL the lines of Script, with the caret at the top and nothing to undo.
    void LoadSourceText(TktMemo *Source, QWidget *SourcePage, const std::function<QStringList()> &Script);
    // The first column of the rows of SQL run by Query (closed after, also on an error).
    static QStringList FirstColumn(TDBQuery *Query, const QString &SQL);
    // Box's pick list from the first column of SQL run by Query, its text kept; an error
    // is shown.
    static void FillPickList(QComboBox *Box, TDBQuery *Query, const QString &SQL);
    // The output button "btnOutput" on Bar (actOutput) with its drop-down "popOutput" of
    // actPrint and actSave.
    QToolButton *AddOutputButton(QToolBar *Bar, QMenu *&PopOutput);
    // The definition documents of the table, view and materialized view editors: an item
    // "mnuReport" per report definition that serves ObjectType, after the other entries
    // of ObjectMenu and OutputMenu (the object menu's disabled while the object is new),
    // built each time a menu opens: a definition saved meanwhile is offered, and a window
    // built only for output reads no definition. An item writes the document of the
    // window's object into a workbook the user names.
    void SetReportList(QMenu *ObjectMenu, QMenu *OutputMenu, int ObjectType);
    // The name panel "pnlName" on Bar: "スキーマ" with the editable box "cmbSchema"
    // (filled by OnSchemaDropDown as it drops down) and "名前" with "txtName".
    QWidget *AddNamePanel(QToolBar *Bar, TktComboBox *&Schema, TktStrEdit *&Name,
                          std::function<void()> OnSchemaDropDown);
    // The same panel with "名前" and "txtName" alone, for objects outside schemas.
    QWidget *AddNamePanel(QToolBar *Bar, TktStrEdit *&Name);
    // The editable box Name of the table an object belongs to, with "テーブル", between
    // the schema and the name of the name panel Panel.
    TktComboBox *AddPanelTableBox(QWidget *Panel, const char *Name);
    // The exact name (sqlname.h) a box of the name panel holds: the loaded name of an
    // existing object (the panel is then read only); for a new object what the box names,
    // a typed text standing for the name UnquoteIdent gives.
    QString PanelName(const TktStrEdit *Box) const;
    QString PanelName(const TktComboBox *Box) const;
    // SchemaPrefix for an exact schema name (sqlname.h): QuoteCatalogName(Schema) + "." or
    // nothing, as the window's mode and the script option Owner decide.
    QString CatalogPrefix(const QString &Schema, const QString &OtherSchema) const;
    QString CatalogPrefix(const QString &Schema) const { return CatalogPrefix(Schema, Schema); }
    // Once a new object is made, its name panel shows the exact names it was made under,
    // which the loads and every later statement then take as the server's.
    void AdoptCreatedNames();
    // Typing into the name panel calls Edited: into the name box always, into the schema
    // box while it has the focus (a change the program makes there is no edit). Leaving
    // either box calls Left (when given) with that box.
    void OnNameEdited(const std::function<void()> &Edited, const std::function<void(QWidget *Box)> &Left = {});
    // The schemas of the owner connection into Box (ObjList as GetSchemaInfo takes it),
    // keeping its text.
    void FillSchemas(TktComboBox *Box, bool ObjList = false);
    // The owner connection's default schema (its "MetaDefSchema"), empty without an owner.
    QString DefaultSchema() const;
    // The text-only command bar "tolCmd" with Actions and a separator, at the top of the
    // window above the pages.
    QToolBar *AddCommandBar(const QList<QAction *> &Actions);
    // The command bar of an editor with output: Leading, the output button (see
    // AddOutputButton), the drop, revert and exit actions, then a separator.
    QToolBar *AddOutputCommandBar(const QList<QAction *> &Leading, QToolButton *&Output, QMenu *&PopOutput);
    // A page of pagObject named Name that Content (named ContentName) fills.
    QWidget *AddFilledPage(const char *Name, const QString &Caption, QWidget *Content, const char *ContentName);
    // The page "tabSource" ("ソース") that a new text "txtSource" (Source) fills.
    QWidget *AddSourcePage(TktMemo *&Source);
    // The grants page "tabGrant" (a new "fraGrant" into Grant) and the cross-reference
    // page "tabCross" (a new "fraCross" into Cross).
    QWidget *AddGrantPage(TfraGrant *&Grant);
    QWidget *AddCrossPage(TfraCross *&Cross);

private:
    void currentChanged(int Index);
    void loadGuarded();

    QString FLayoutKey;
    // The boxes of the name panel, once AddNamePanel has built it.
    TktComboBox *FPanelSchema = nullptr;
    TktStrEdit *FPanelName = nullptr;
    QWidget *FPanel = nullptr;
    int FPage = -1;
    bool FChangingPage = false;
    // The window has been shown to the user (not only built, nor writing DDL).
    bool FOpened = false;
    std::function<void()> FUpdateActions;
};
