// The load window: server-side COPY of tables, columns or a query into files of a
// server folder, and of one server file into a table, run by the execution window.
#pragma once

#include "monitor/ftoolform.h"
#include "output/copysql.h"

#include <QSet>
#include <functional>
#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QTabWidget;
class TktComboBox;
class TktListView;
class TktMemo;
class TktRadioGroup;
class TktStrEdit;

class TfrmLoader : public TfrmToolForm {
    Q_OBJECT
public:
    explicit TfrmLoader(TfrmObject *AOwner);
    static QString Title();
    // Schema and Table: texts of lines to pre-select on the unload page. Null when the
    // login role may not write server files.
    static TfrmLoader *ShowWindow(TfrmObject *AOwner, const QString &Schema, const QString &Table);

    QAction *btnExec = nullptr;
    QTabWidget *pagLoader = nullptr;
    QWidget *tabUnload = nullptr;
    QWidget *tabLoad = nullptr;
    // Unload
    TktStrEdit *txtSaveDir = nullptr;
    TktRadioGroup *rdoOutput = nullptr;
    QGroupBox *grpColumnTo = nullptr;
    TktComboBox *cmbSchemaTo = nullptr;
    TktComboBox *cmbTableTo = nullptr;
    QStackedWidget *pagOutput = nullptr;
    TktListView *lstSelectTo = nullptr;
    TktListView *lstAllTo = nullptr;
    TktMemo *txtQuery = nullptr;
    TktRadioGroup *rdoFormatTo = nullptr;
    TktComboBox *cmbEncodingTo = nullptr;
    TktStrEdit *txtDelimiterTo = nullptr;
    TktStrEdit *txtNullTo = nullptr;
    QCheckBox *chkOidTo = nullptr;
    QGroupBox *grpCSVTo = nullptr;
    QCheckBox *chkHeaderTo = nullptr;
    QCheckBox *chkForceQuote = nullptr;
    TktStrEdit *txtQuoteTo = nullptr;
    TktStrEdit *txtEscapeTo = nullptr;
    // Load
    TktStrEdit *txtDataFile = nullptr;
    TktRadioGroup *rdoInput = nullptr;
    QGroupBox *grpColumnFrom = nullptr;
    TktComboBox *cmbSchemaFrom = nullptr;
    TktComboBox *cmbTableFrom = nullptr;
    QWidget *pagInput = nullptr;
    TktListView *lstSelectFrom = nullptr;
    TktListView *lstAllFrom = nullptr;
    TktRadioGroup *rdoFormatFrom = nullptr;
    TktComboBox *cmbEncodingFrom = nullptr;
    TktStrEdit *txtDelimiterFrom = nullptr;
    TktStrEdit *txtNullFrom = nullptr;
    QCheckBox *chkOidFrom = nullptr;
    QGroupBox *grpCSVFrom = nullptr;
    QCheckBox *chkHeaderFrom = nullptr;
    QCheckBox *chkForceNotNull = nullptr;
    TktStrEdit *txtQuoteFrom = nullptr;
    TktStrEdit *txtEscapeFrom = nullptr;

    void btnExecClick();
    void ExecuteLoad();
    void ExecuteUnload();
    void LoadTableList();
    void LoadColumnList(bool LoadPage);
    void ApplyServerVersion();
    void rdoOutputClick();
    void rdoInputClick();
    // Whether the login role may use the window: a superuser, or a member of
    // pg_write_server_files through group roles.
    static bool CanUseLoader(TfrmObject *Conn);
    // The columns of a table, in their order, whose type takes an empty text as a value.
    QStringList TextColumns(const QString &Schema, const QString &Table) const;
    // Of the (schema, table) pairs, the partitioned tables as schema + LF + table.
    QSet<QString> PartitionedTables(const QList<std::pair<QString, QString>> &Tables) const;
    // The unload's statement lines and the server files they write.
    QStringList UnloadStatements(QStringList &Files) const;
    QStringList LoadStatementLines() const;

protected:
    void LoadData() override;

private:
    QWidget *buildFormat(bool Unload);
    TCopyFormat formatOf(bool Unload) const;
    bool Fail(const QString &Text, QWidget *Page, QWidget *Control);
    bool checkSingleByte(bool Unload);
    bool checkSaveDir();
    bool checkDataFile();
    bool confirmOverwrite(const QStringList &Files);
    // What a path names on the server; Unknown when the server cannot be asked.
    enum class TServerPath { Unknown, Missing, File, Folder };
    TServerPath serverPath(const QString &Path);
    void fillSchemas(TktComboBox *Box);
    void fillTables(TktComboBox *Box, const QString &Schema);
};
