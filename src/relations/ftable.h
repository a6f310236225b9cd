// The table editor: one table of one connection created, inspected and changed in its
// pages (definition with the column grid and the constraint list, source, data, storage,
// privileges, dependencies), and built hidden to write the table's DDL.
#pragma once

#include "controls/rdata.h"
#include "editor/editor.h"
#include "relations/fobjeditor.h"
#include "relations/tabledef.h"
#include "relations/tablesnapshot.h"

#include <QHash>

#include <memory>

class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TDBQuery;
class TfraCross;
class TfraGrant;
class TfraPartition;
class TfraPolicy;
class TfraStorage;
class TfraTableData;
class TktComboBox;
class TktMemo;
class TktStrEdit;
class TktStringGrid;
class TktTreeNode;
class TktTreeView;
class TktNumEdit;
struct TObjectEditorArgs;
struct TRecreateFacts;

class TfrmTable : public TfrmObjectEditor, public TCodeAssistOwner, public TResultHost {
    Q_OBJECT
public:
    TfrmTable(QObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
              int DefTopRecord, bool Shown = true);
    ~TfrmTable() override;

    // Opens the editor of the table (a new one for an empty name) or brings its open window
    // forward (then the silent abort). DefTopRecord above 0 goes into the row-count box.
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           int DefTopRecord);
    // Writes the table's DDL into Stream, under NewSchema.NewObjectName when both are given,
    // and returns.
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &NewSchema, const QString &NewObjectName, bool Index);
    // The forms of all Objects read ahead for a run of GetScript over them (the editor
    // prefetcher of tables): GetScript takes a table's form from there while the result lives.
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);

    // The type codes of the constraint list's roots.
    static constexpr int ConstRootCodes[] = {otConstraint, otIndex, otTrigger};
    // Where a node of the constraint list keeps its type code and a constraint the server's
    // definition of it.
    static constexpr int ConstCodeRole = Qt::UserRole;
    static constexpr int ConstDefinitionRole = Qt::UserRole + 1;
    // A check whose expression is still to be read keeps its oid here.
    static constexpr int ConstPendingRole = Qt::UserRole + 2;
    // A foreign key to its own table keeps here the table as its definition names it.
    static constexpr int ConstSelfReferenceRole = Qt::UserRole + 3;

    // ---- Controls
    QToolBar *tolCmd = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuTable = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;

    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabData = nullptr;
    QWidget *tabStorage = nullptr;
    QWidget *tabPartition = nullptr;
    QWidget *tabPolicy = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;

    TktStrEdit *txtComment = nullptr;
    QToolBar *tolColumn = nullptr;
    QToolButton *btnColInsert = nullptr;
    QToolButton *btnColDelete = nullptr;
    QAction *actColUp = nullptr;
    QAction *actColDown = nullptr;
    QAction *actDataGenerate = nullptr;
    TktStringGrid *grdColumn = nullptr;
    QSplitter *splConst = nullptr;
    QWidget *pnlConst = nullptr;
    TktTreeView *lstConst = nullptr;
    QMenu *popConst = nullptr;
    QAction *mnuConstOpen = nullptr;
    QAction *mnuConstDelete = nullptr;
    QAction *mnuConstNew = nullptr;

    TktMemo *txtSource = nullptr;
    TfraTableData *fraTableData = nullptr;
    // The data page's row-count box (the result frame reads it by this name).
    TktNumEdit *txtRecord = nullptr;
    TfraStorage *fraStorage = nullptr;
    TfraPartition *fraPartition = nullptr;
    TfraPolicy *fraPolicy = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;

    // ---- State
    // The primary key's columns in key order, from the constraint list's load.
    QStringList FPrimary;
    // The type names of the type column's pick list, fetched once.
    QStringList FDataType;
    // The target of a copy (script output), empty otherwise.
    QString CopySchema;
    QString CopyTable;
    bool CopyIndex = false;
    // The primary key's column list "(...)" while DDL is written.
    QString PKCol;
    // The loaded table is a foreign table: its rows and storage are another server's, and
    // the form's ALTER and re-creation, written for a plain table, do not apply to it.
    bool FForeign = false;

    // The form as the DDL is written from it.
    TTableDef TableDef();
    // The table's complete CREATE script as the controls hold it.
    QStringList GetCreateScript();

    // ---- Loading (the catalog reads into every control)
    void LoadTable();
    void LoadConstraintTree();
    // Reads the expressions of the checks not read yet: all of them, or those in view.
    void FillCheckExpressions(bool All);
    // The same for the checks in view, once the list has been laid out.
    void FillShownChecksLater();

    // ---- Column grid
    void btnColInsertClick();
    void btnColDeleteClick();
    void actColUpExecute();
    void actColDownExecute();
    // The rules of a cell the user set (check boxes included).
    void grdColumnSetEditText(int ACol, int ARow, const QString &Value);
    void grdColumnSelectCell(int ACol, int ARow, bool &CanSelect);
    void grdColumnEditButtonClick();

    // ---- Constraint list
    // The node the list's commands work on: the selected level-1 node, or null.
    TktTreeNode *SelectedSubObject() const;
    void mnuConstOpenClick();
    void mnuConstNewClick();
    void mnuConstDeleteClick();
    void popConstPopup();
    // Opens a sub-object's editor through the editor dispatch; says so when there is none.
    void OpenSubObjectEditor(TfrmObject *Owner, const TObjectEditorArgs &Args);

    // ---- Actions
    void actDeleteExecute();
    void actDataGenerateExecute();
    void actPrintExecute();
    void actSaveExecute();
    // The actions' enabled states from Modified, IsNew, the page, the grid and the TOAST flag.
    void UpdateActions();

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;

    // As the data page's host: the table's values are all editable, its column widths are
    // kept, and its columns' comments are those of the column grid.
    bool MayEdit(TValueKind Kind) const override
    {
        Q_UNUSED(Kind);
        return true;
    }
    bool KeepsColumnWidths() const override { return true; }
    QString ColumnComment(const QString &Name) const override;

    // The compile of the active page (the base's road); a new temporary table closes the
    // window after it is made, any other table is loaded again.
    void Compile(QObject *Sender) override;
    void Validate() override;
    QStringList BuildScript() override;
    // Whether the change can only be made by creating the table anew.
    bool IsRecreate();
    // Every loaded column is still there, those with the key keep it, and no other has it.
    bool ColumnsAndKeysAsLoaded() const;
    // The script that makes the table anew with its rows and dependants (the questions
    // asked, a refusal said, before anything is sent).
    QStringList RecreationScript();
    // What the table carries beyond the CREATE Create (the source page's), as the source
    // page shows it after that CREATE: what a re-creation from the page gives back.
    QStringList SourcePageCarried(const QStringList &Create);
    // What the re-creation leaves to the carried table: publications and security labels.
    QStringList notRecreatedCarried();
    // Whether a re-creation may make a plain table with its rows by CREATE TABLE AS. Off, it
    // always creates the table and copies the rows in, the road every table can take (so
    // that both can be held side by side).
    bool RecreateByCreateAs = true;
    // The DDL of the indexes, triggers, referencing foreign keys and policies to replay,
    // written by their editors; one that cannot be written stops the compile.
    QStringList DependantScripts(const TRecreateFacts &Facts);

    void LoadFormLayout() override;
    void SaveFormLayout() override;
    // An index, constraint or trigger made or dropped elsewhere in the program shows in
    // the constraint list at once.
    void ServerObjectsChanged() override;
    // Stops a re-creation, saying what changed, when the table is no longer as this window
    // read it: the re-creation would write the window's reading back over the change.
    void CheckTableAsLoaded();

protected:
    QString CaptionKind() const override { return QStringLiteral("TABLE - "); }
    TCompilePattern CompilePattern() const override { return TCompilePattern::B2; }
    void NewObjectChanged() override;
    void LoadPage(int Index) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void FirstShown() override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    // True while this window's own compile tells the others: its load has read it all.
    bool FTellingOthers = false;
    void createActions();
    void createControls();
    QWidget *createDefinePage();
    void PrepareQueries();
    void LoadTableRow();
    void LoadColumns();
    void LoadColumnExtras();
    void FitCommentColumn();
    void SetGridRowCells(int Row, const QStringList &Cells);
    void ShowDataPage();
    void Changed();
    // A default that is not quoted and not a number becomes a quoted literal.
    void QuoteDefaultCells();
    bool IsTemporary() const;

    // What the server stores beyond the grid, by the column's load position.
    QHash<int, TTableColumnExtras> FExtras;
    // The table as the last load read it (the constraint list's objects as it last read
    // them), and whether the script being compiled re-creates the table.
    TTableSnapshot FLoadedSnapshot;
    bool FRecreating = false;
    // The primary key's constraint name, empty without one.
    QString FPrimaryName;
    int FOpenMode = 0;
    int FConstHeight = -1;

    TDBQuery *qryTable = nullptr;
    TDBQuery *qryColumn = nullptr;
    TDBQuery *qrySpaceDef = nullptr;
    TDBQuery *qryConst = nullptr;
    TDBQuery *qryIndex = nullptr;
    TDBQuery *qryTrigger = nullptr;
    TDBQuery *qryCheck = nullptr;
    TDBQuery *qrySQL = nullptr;
};
