// The print preview: the recorded pages one at a time on a sheet of the printer's paper
// with a drop shadow, zoomed between half and double size; its print button takes the
// user back to the print dialog.
#pragma once

#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    // True when the user chose to print. The frame window is hidden while it shows.
    static bool ShowWindow();

    explicit TfrmPreview(QWidget *Parent = nullptr);

    int FPage = 1;
    double FRate = 1.0;
    QToolBar *tolCmd = nullptr;
    QScrollArea *scrPreview = nullptr;
    QLabel *imgPreview = nullptr;
    QAction *actPrint = nullptr, *actPrevPage = nullptr, *actNextPage = nullptr, *actZoomUp = nullptr,
            *actZoomDown = nullptr, *actExit = nullptr;

    // Paints page FPage at zoom FRate into imgPreview and updates the actions.
    void ShowPage();
    // The sheet with page Index (1-based) at Rate, as ShowPage shows it.
    static QImage RenderPage(int Index, double Rate);

    void actPrintExecute();
    void actNextPageExecute();
    void actPrevPageExecute();
    void actZoomUpExecute();
    void actZoomDownExecute();
    void actExitExecute();
    void UpdateActions();

    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;
};
