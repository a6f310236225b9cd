// The report definition editor TfrmXLSSetup: one tab per definition file of the xlsdef
// folder, the definition's name, template, body area and type, and the grids of the
// header and the two body areas.
#pragma once

#include "output/ktxls.h"

#include <QDialog>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;
class QToolBar;
class TktComboBox;
class TktNumEdit;
class TktRadioGroup;
class TktStrEdit;
class TktStringGrid;

class TfrmXLSSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXLSSetup(QWidget *Parent = nullptr);

    // The modal editor; afterwards the frame window's report menu is rebuilt.
    static void ShowWindow();

    void ListDefinitions();
    // Shows the definition of the current tab (an empty one for an empty tab). A file
    // of another format says so and shows nothing; a newer version throws.
    void LoadDefinition();
    // False (after its message, with the control focused) when the shown definition
    // cannot be saved.
    bool CheckDefinition();
    // Checks and writes the definition; false when nothing was written.
    bool SaveDefinition();

    // The actions' work.
    void actOkExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    void UpdateActions();
    // Whether the tab may change now (asks about unsaved changes).
    bool tabReportChanging();
    void cmbDataTypeSelect();
    void btnXLSFileClick();
    void done(int Result) override;

    bool FChanged = false;
    QToolBar *tolCmd;
    QAction *actOk, *actAdd, *actDelete, *actRefresh, *actExit;
    QTabBar *tabReport;
    TktStrEdit *txtName, *txtXlsFile;
    QPushButton *btnXLSFile;
    TktNumEdit *txtBodyTop, *txtBodyCount;
    TktComboBox *cmbDataType;
    TktRadioGroup *rdoOutputType;
    QGroupBox *grpHeader, *grpBody1, *grpBody2;
    TktStringGrid *grdHeaderCol, *grdBodyCol1, *grdBodyCol2;
    // Per grid: add, delete, up, down.
    QList<QAction *> GridActions(TktStringGrid *Grid) const;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    struct TGridSet {
        TktStringGrid *Grid;
        TReportArea Area;
        QString Key;       // layout value prefix
        QList<QAction *> Actions;
    };
    TktStringGrid *makeGrid(QGroupBox *Box, const char *Name, const char *Prefix, TReportArea Area);
    void emptyGrids();
    void gridAction(TktStringGrid *Grid, int Which);
    int selectedType() const;
    void changed();
    void RestoreLayout();
    void StoreLayout();

    QList<TGridSet> FGrids;
    QString FSavedName;
    QString FSavedType;
    int FShownTab = -1;
    bool FLoading = false;
};
