// The options dialog TfrmOption: the general options, the formatter options with a live
// preview and the shortcut keys of the frame's actions, in memory (the settings tree is
// written at exit); on OK the open connection windows follow the changed list settings.
// Also registers the frame's openers of this dialog and of the editor options dialog.
#pragma once

#include "core/ktoptions.h"

#include <QDialog>
#include <QList>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;
class TktMemo;
class TktNumEdit;
class TktRadioGroup;
class TktStrEdit;
class TktTreeView;

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOption(QWidget *Parent = nullptr);
    ~TfrmOption() override;

    // Runs the dialog; true after OK, with the new values in effect.
    static bool ShowWindow();

    // The text of "/* 表示サンプル */ ..." the preview formats.
    QString SampleSQL;
    int PreIndent = 0;

    // Validates, stores and closes with 1; a failed check keeps the dialog open.
    void btnOkClick();
    void LoadControls();
    void StoreControls();
    // The formatter preview of the controls' values; FormatOption is left as it was.
    void RefreshPreview();
    // A key pressed on the shortcut list: Space clears the row, an allowed key with its
    // modifiers becomes the row's shortcut unless another row shows it already.
    void ShortcutKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    // The row of an action in the shortcut list, or null.
    QTreeWidgetItem *ShortcutRow(const QString &ActionName) const;

    QTabWidget *pgcOption;
    QWidget *tabObject, *tabDefine, *tabSQL, *tabData, *tabFormat, *tabKey, *tabOutput, *tabDetail;
    // オブジェクトリスト
    TktRadioGroup *rdoSort;
    QCheckBox *chkUserFirst, *chkData, *chkProgress, *chkRowSelect, *chkDelErr, *chkFind, *chkFindAuto;
    QList<QToolButton *> TypeButtons;
    // 定義情報
    QComboBox *cmbOpenMode;
    QCheckBox *chkShowDDL, *chkCloseDDL, *chkBackupData, *chkDefaultAutoQuote, *chkShowStorageSource,
        *chkShowColumnSource, *chkBeforeSource, *chkBeforeSrcDialog, *chkBeforeSrcRenum, *chkBeforeSrcHead,
        *chkAfterSource, *chkAfterSrcDialog, *chkAfterSrcRenum, *chkAfterSrcHead;
    TktStrEdit *txtBeforeSource, *txtAfterSource;
    QPushButton *btnBeforeSource, *btnAfterSource;
    QLabel *lblBeforeSource, *lblAfterSource;
    // SQL実行 and データ: the three fonts
    QListWidget *lstDiagramFont, *lstGridFont, *lstDataFont;
    TktNumEdit *txtDiagramFontSize, *txtGridFontSize, *txtDataFontSize;
    QLabel *lblDiagramSample, *lblGridSample, *lblDataSample;
    TktNumEdit *txtSQLBuf;
    QCheckBox *chkUsePartial;
    TktRadioGroup *rdoDataShowMode;
    TktNumEdit *txtDataColWidthH, *txtDataColWidthV, *txtDefTopRecord;
    QCheckBox *chkShowWhereGrid, *chkWhereAutoQuote, *chkUpdateMode, *chkAddStripe;
    QComboBox *cmbDateFormat, *cmbTimeFormat;
    // 整形出力
    TktNumEdit *txtIndent;
    TktRadioGroup *rdoItemReturn, *rdoReservePos, *rdoCommaPos, *rdoAndPos, *rdoReserveTran, *rdoItemTran;
    TktMemo *txtFormat;
    // キー操作
    TktTreeView *lstShortCut;
    // 外部出力
    TktStrEdit *txtExcelDir, *txtFormSQL, *txtFormMatrix, *txtFileDir;
    QPushButton *btnExcelDir, *btnFormSQL, *btnFormMatrix, *btnFileDir;
    TktRadioGroup *rdoExcel, *rdoExcelTitle, *rdoPasteColumn, *rdoPasteTitle;
    QCheckBox *chkExcelRefresh, *chkExcelDialog, *chkPasteDialog;
    TktNumEdit *txtSQLTop, *txtMatrixRow, *txtMatrixCol;
    QComboBox *cmbSQLLeft, *cmbEncoding;
    // 詳細設定
    TktNumEdit *txtCrossLevel, *txtDataGenCommit;
    TktStrEdit *txtTempDir;
    QPushButton *btnTempDir;
    QCheckBox *chkUseUpperName, *chkCodeAssist, *chkUpdateToCommit;

    QPushButton *btnOk, *btnCancel, *btnHelp;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void buildObjectPage();
    void buildDefinePage();
    void buildSQLPage();
    void buildDataPage();
    void buildFormatPage();
    void buildKeyPage();
    void buildOutputPage();
    void buildDetailPage();
    void buildShortcutTree();
    // The font list, size field and sample of one font group.
    QWidget *fontGroup(QWidget *Parent, const QString &Title, const char *Prefix, QListWidget *&List,
                       TktNumEdit *&Size, QLabel *&Sample);
    void showFontSample(QListWidget *List, TktNumEdit *Size, QLabel *Sample, const QString &StoredName);
    // Leaving a size field: an empty one takes its sample's size back, else the sample
    // takes the field's size.
    void fontSizeExit(TktNumEdit *Size, QLabel *Sample);
    void sourceGroupsEnable();
    void browseFolder(TktStrEdit *Field);
    void browseTemplate(TktStrEdit *Field);
    // Shows the page, tells the user and puts the focus on the field; always false.
    bool refuse(QWidget *Page, QWidget *Field, const QString &Message);

    TFormatOption FSavedFormat;
};

// Installs the openers of the options and editor options dialogs; the editor options reach
// every open SQL editor at once.
void RegisterOptionWindows();
