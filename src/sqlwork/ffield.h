// The table and column browser "表・列": a small window, always on top, one per
// connection window, that lists the tables, views, materialized views and synonyms of a
// schema with their columns, and copies names or ready-made SELECT, INSERT and UPDATE
// statements to the clipboard. Its texts are made by ffieldsql.h.
#pragma once

#include "core/ktforms.h"
#include "sqlwork/ffieldsql.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TDBQuery;
class TfrmObject;

// Opens the browser from the frame's 表・列 command with the schema and table the user
// points at.
void RegisterFieldWindow();

class TfrmField : public TktForm {
    Q_OBJECT
public:
    // Shows the connection's browser, creating it on first use, and chooses the schema
    // and table when they are given (as written by the user: a quoted name stands for
    // itself, any other is looked up without regard to case).
    static TfrmField *ShowWindow(TfrmObject *AOwner, const QString &TableSchema = QString(),
                                 const QString &TableName = QString());
    ~TfrmField() override;

    // ---- Controls
    QToolBar *tolCmd = nullptr;
    QToolBar *tolKind = nullptr;
    QToolButton *btnCopy = nullptr, *btnExit = nullptr;
    QToolButton *btnTable = nullptr, *btnView = nullptr, *btnMView = nullptr, *btnSynonym = nullptr;
    QComboBox *cmbOwner = nullptr;
    QLabel *lblFind = nullptr;
    QLineEdit *txtFindTable = nullptr, *txtFindColumn = nullptr;
    QSplitter *splField = nullptr;
    QListWidget *lstTable = nullptr;
    QWidget *pnlColumn = nullptr;
    QTreeWidget *lstColumn = nullptr;
    QMenu *popField = nullptr;
    QAction *mnuCopy = nullptr, *mnuCopySelect = nullptr, *mnuCopyInsert = nullptr, *mnuCopyUpdate = nullptr;
    TDBQuery *qryTable = nullptr, *qryColumn = nullptr, *qryKey = nullptr, *qrySynonym = nullptr;

    // ---- What the lists hold
    // The schema chosen in the schema box (its real name, whatever the box shows).
    QString Schema() const;
    // The session's own schema.
    QString SessionSchema() const;
    // The selected entries of the table list, in list order.
    QStringList SelectedTables() const;
    // The selected columns, in list order.
    QList<TFieldColumn> SelectedColumns() const;
    // The object-type code of a table-list row.
    int EntryType(int Row) const;

    // ---- Handlers
    // A toggle button or the schema box: the table list is read again; the last button
    // let up is pressed again.
    void chkButtonClick(QObject *Sender);
    void LoadTableList();
    void lstTableClick();
    void LoadColumns();
    void lstColumnClick();
    void mnuCopyClick();
    void mnuCopySelectClick();
    void mnuCopyInsertClick();
    void mnuCopyUpdateClick();
    void btnExitClick();
    void txtFindEnter(QLineEdit *Edit);
    void FormResize();
    void pnlColumnResize();

    void LoadFormLayout() override;
    void SaveFormLayout() override;
    void FormClose(TCloseAction &Action) override;
    void Reload(QObject *Sender) override;

    // The image drawn before a table-list entry: its object-type code.
    static constexpr int TypeRole = 0x0100;   // Qt::UserRole

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    explicit TfrmField(TfrmObject *AOwner);
    void createControls();
    void createMenu();
    // The server-dependent parts: buttons, the prepared query texts.
    void prepare();
    // Every ShowWindow: the letter case of the schema box and search fields, the
    // schema box filled and set.
    void fillSchemas(const QString &TableSchema);
    bool selectSchema(const QString &Name);
    // Makes Row the current and only selected entry and loads its columns.
    void selectEntry(int Row);
    int findEntry(const QString &Name) const;
    TFieldKinds kinds() const;
    // The aliases of the selected tables, asked one by one when there are several;
    // false when the user cancelled.
    bool askAliases(const QStringList &Tables, QStringList &Aliases) const;
    // The text through the formatter of the global settings onto the clipboard.
    void copyStatement(const QString &SQL) const;
    QStringList selectedColumnNames() const;

    TfrmObject *FOwner = nullptr;
    bool FLoading = false;
};
