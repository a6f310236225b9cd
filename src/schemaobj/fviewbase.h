// What the view and materialized-view editors share: the name panel, the definition page
// with the comment and the column grid (only the comment cells editable), the source page
// with code completion and the new one's template, the data page over the table editor's,
// the privilege and dependency pages, delete, print and save. Each editor adds its own
// page, its DDL and its compile.
#pragma once

#include "controls/rdata.h"
#include "editor/editor.h"
#include "relations/fobjeditor.h"
#include "schemaobj/viewddl.h"

class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TDBQuery;
class TfraCross;
class TfraGrant;
class TfraTableData;
class TktComboBox;
class TktMemo;
class TktNumEdit;
class TktStrEdit;
class TktStringGrid;

// Columns of the column grid.
enum TViewGridColumn { vgName, vgType, vgLength, vgComment, vgCount };

class TfrmViewBase : public TfrmObjectEditor, public TCodeAssistOwner, public TResultHost {
    Q_OBJECT
public:
    // Kind: "VIEW" or "MATERIALIZED VIEW" (the caption's word, the layout key and the
    // new one's template); RelKind its pg_class kind.
    TfrmViewBase(QObject *AOwner, const QString &Kind, const QString &RelKind, int ObjectType, const QString &Schema,
                 const QString &ObjectName, int DefTopRecord, bool Shown);
    ~TfrmViewBase() override;

    QToolBar *tolCmd = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuTool = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;

    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabData = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;

    QWidget *pnlFieldTop = nullptr;
    TktStrEdit *txtComment = nullptr;
    TktStringGrid *grdColumn = nullptr;
    TktMemo *txtSource = nullptr;
    TfraTableData *fraTableData = nullptr;
    TktNumEdit *txtRecord = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;

    // Set only for a copy's DDL: every name written is this schema and name, while the
    // definition is read under the loaded ones.
    QString CopySchema;
    QString CopyView;

    // The DDL: the full text in text mode or on the source page, else the changes.
    QStringList BuildSource();
    // The complete DDL whatever the page (print, save, export).
    QStringList FullSource();

    // Leaving the name boxes of a new one: the template, or the old name replaced in it.
    void txtNameExit();
    void cmbSchemaExit();
    void grdColumnSelectCell(int ACol, int ARow, bool &CanSelect);
    void grdColumnEditButtonClick();
    void actDeleteExecute();
    void actPrintExecute();
    void actSaveExecute();

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;
    // As the data page's host: large byte values are only looked at, and the columns'
    // comments are those of the column grid.
    bool MayEdit(TValueKind Kind) const override
    {
        return Kind != TValueKind::LargeObject && Kind != TValueKind::ByteString;
    }
    QString ColumnComment(const QString &Name) const override;
    void Validate() override;
    // The compile's script by page: the changes on the definition page (and the pages
    // IsChangePage names), the privilege page's statements, the source page's text.
    QStringList BuildScript() override;

protected:
    QString CaptionKind() const override { return FKind + QStringLiteral(" - "); }
    void NewObjectChanged() override;
    void LoadPage(int Index) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void FirstShown() override;
    void resizeEvent(QResizeEvent *Event) override;

    // The pages after the editor's own page; call at the end of the derived constructor.
    void AddTrailingPages();
    // The editor's reads and its text.
    virtual void LoadObject() = 0;
    virtual QStringList FullText() = 0;
    virtual QStringList ChangeText() = 0;
    virtual bool IsChangePage(QWidget *Page) const { return Page == tabDefine; }
    virtual QStringList SourcePageScript();
    // The delete question's CASCADE box, and the statement it runs.
    virtual bool DeleteOffersCascade() const = 0;
    virtual QString DropStatement() const = 0;
    // The actions' enabled states (also right after a page's load).
    virtual void UpdateActions() = 0;
    // The editor's page after LoadDefine (data page rows, plan).
    virtual void ShowPageAfterLoad();

    // The column grid and the comment from the catalogs; the data page's conditions follow.
    void LoadColumns();
    // The values the DDL is written from: names (the copy's when set), comments, definition.
    TViewText ViewTextOf(const QString &Definition) const;
    void Changed();
    void FitCommentColumn();
    bool OnSourcePage() const;
    // Rows and, for a materialized view, never edits.
    void ShowDataPage();

    QString FKind;
    QString FRelKind;
    // The loaded columns' defaults by grid row (from row 1): the grid has no cell for them.
    QStringList FColumnDefaults;
    QVBoxLayout *FDefineLayout = nullptr;
    TDBQuery *qryColumn = nullptr;
    TDBQuery *qryComment = nullptr;
    TDBQuery *qrySQL = nullptr;

private:
    void createControls();
    void nameBoxLeft(bool SchemaBox);
};
