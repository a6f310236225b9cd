// The print dialog, the program's one print service: a window hands it a title and a
// print procedure that records its pages (printsource.h); the dialog chooses printer,
// copies, orientation, margins, font and page range, and sends the pages to the printer
// or shows them in the preview first.
#pragma once

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

using TPrintProc = std::function<void()>;

// How often the pages go out: the whole job JobRuns times, each page PageRepeats times.
struct TPrintRuns {
    int JobRuns = 1;
    int PageRepeats = 1;
};
// The device collates (and makes the copies), or the job is repeated for collated copies,
// or the device makes the copies, or every page is repeated.
TPrintRuns PrintRepetitions(bool SupportCollate, bool SupportCopies, bool Collate, int Copies);
// The 0-based recorded pages a range prints: all, or From..To (1-based, 0 meaning open).
QList<int> PagesToPrint(int PageCount, bool All, int From, int To);

class TfrmPrint : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog until the user prints, cancels or leaves the preview without
    // printing. Nothing happens without a print procedure. Errors of the procedure and
    // of the printer go on to the caller.
    static void ShowWindow(const QString &Title, const TPrintProc &PrintProc);

    explicit TfrmPrint(const QString &Title, QWidget *Parent = nullptr);

    QString FTitle;
    QComboBox *cmbPrinterName = nullptr;
    QPushButton *btnProperty = nullptr;
    QSpinBox *txtCopies = nullptr;
    QCheckBox *chkCollate = nullptr;
    QGroupBox *grpOrientation = nullptr;
    QRadioButton *rdoPortrait = nullptr, *rdoLandscape = nullptr;
    QSpinBox *txtTopMargin = nullptr, *txtBottomMargin = nullptr, *txtLeftMargin = nullptr,
             *txtRightMargin = nullptr;
    QRadioButton *rdoRangeAll = nullptr, *rdoRangeSelect = nullptr;
    QLineEdit *txtRangeFrom = nullptr, *txtRangeTo = nullptr;
    QLabel *lblRange = nullptr;
    QListWidget *lstFontName = nullptr;
    QLineEdit *txtFontSize = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnPreview = nullptr, *btnHelp = nullptr;

    void btnOkClick();
    void btnPreviewClick();
    void btnPropertyClick();
    void cmbPrinterNameSelect();
    void txtCopiesChange();
    void grpOrientationClick();
    void rdoRangeAllClick();
    void ApplyPrinter();
    void LoadPrintOptions();
    void ApplyPrinterSettings();
    void SavePrintOptions();
    // Plays the recorded job onto the printer in the chosen range and copies. A PDF
    // without a file name asks for one (cancelled: nothing is printed). Esc stops after
    // the page being sent and says how many pages went out. Throws EktError when the
    // printer or the file cannot be written.
    void PrintPages();

    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;
};

// 0 done, 1 the dialog and print, 2 the preview (read by the dialog loop).
extern int PrintState;
