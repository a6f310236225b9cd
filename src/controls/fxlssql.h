// The spreadsheet options dialog of a result grid: output file, sheet, template, where the
// data starts, its direction and titles; its choices are kept in the Excel options.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TktRadioGroup;
class TktCheckBox;
class TktComboBox;
class TktNumEdit;
class TktStrEdit;

class TfrmXlsSQL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXlsSQL(QWidget *AOwner = nullptr);

    QLabel *lblSaveFile, *lblSheet, *lblFormFile, *lblColumn, *lblRow;
    TktStrEdit *txtSaveFile, *txtSheet, *txtFormFile;
    TktNumEdit *txtRow;
    TktComboBox *cmbColumn;
    TktCheckBox *chkRefresh;
    QGroupBox *grpHomePosition;
    TktRadioGroup *rdoExcel, *rdoExcelTitle;
    QPushButton *btnSaveFile, *btnFormFile, *btnOk, *btnCancel;

    // The name of a sheet column from its 0-based index (0 → A, 26 → AA).
    static QString ColumnName(int index);
    // A chosen output name: ExcelExt appended unless it ends in .XLSX or .XLS (any case).
    static QString WithExcelExt(const QString &FileName);

    // The browse buttons: a save dialog for the output, an open dialog for the template.
    void btnSaveFileClick();
    void btnFormFileClick();

    // "開始": checks the row, the template and an existing output file; on success stores
    // the choices and ends with modal result 1.
    void btnOkClick();
};
