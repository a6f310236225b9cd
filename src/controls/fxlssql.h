// The spreadsheet options dialog of a result grid: output file, sheet, template, where the
// data starts, its direction and titles; its choices are kept in the Excel options.
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class TktCheckBox;
class TktComboBox;
class TktNumEdit;
class TktStrEdit;

class TfrmXlsSQL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXlsSQL(QWidget *AOwner = nullptr);

    TktStrEdit *txtSaveFile, *txtSheet, *txtFormFile;
    TktNumEdit *txtRow;
    TktComboBox *cmbColumn;
    TktCheckBox *chkRefresh;
    QGroupBox *rdgMode, *rdgTitle;
    QButtonGroup *FModeButtons, *FTitleButtons;
    QPushButton *btnOk, *btnCancel;

    // The name of a sheet column from its 0-based index (0 → A, 26 → AA).
    static QString ColumnName(int index);

    // "開始": checks the row, the template and an existing output file; on success stores
    // the choices and ends with modal result 1.
    void btnOkClick();
};
