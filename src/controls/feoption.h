// The editor options dialog TfrmEditorOption: edits one editor property set and the
// reserved-word list on a live sample editor, with the colour manager that binds the
// 16-colour grid, the no-colour panel and the style boxes to one colour item at a time.
#pragma once

#include "editor/edtres.h"
#include "editor/fountain.h"

#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TEditor;
class TEditorMark;
class TEditorProp;
class TktNumEdit;
class TktRadioGroup;

// The 16 colour cells (4 by 4) with a foreground and a background cell; an index outside
// 0..15 marks no cell. A mouse release over a cell makes it the foreground (left button)
// or the background (right button) cell, as far as that side is enabled, then reports.
class TColorGrid : public QWidget {
    Q_OBJECT
public:
    explicit TColorGrid(QWidget *Parent = nullptr);

    QList<TColor> Colors;   // the 16 cells in grid order
    int ForegroundIndex = 16;
    int BackgroundIndex = 16;
    bool ForegroundEnabled = true;
    bool BackgroundEnabled = true;
    std::function<void(Qt::MouseButton Button)> OnMouseUp;

    // The cell under a point of the widget, -1 outside the cells.
    int CellAt(QPoint Pos) const;
    QRect CellRect(int Index) const;
    QSize sizeHint() const override { return {160, 120}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

// Binds the colour controls to one colour item of the sample: a colour with background
// (state 0) or a mark (state 1, foreground only). The items belong to the sample editor.
class TEditorColorManager {
public:
    TEditorColorManager(TColorGrid *ColorGrid, QWidget *clNonePanel, QLabel *BGLabel, QLabel *FGLabel,
                        QCheckBox *BoldCheckBox, QCheckBox *UnderlineCheckBox, QCheckBox *ItalicCheckBox);
    virtual ~TEditorColorManager() = default;

    int State() const { return FState; }
    TFountainColor *FountainColor() const { return FFountainColor; }
    void SetFountainColor(TFountainColor *Value);
    TEditorMark *EditorMark() const { return FEditorMark; }
    void SetEditorMark(TEditorMark *Value);
    // Raised after the user changed a colour.
    std::function<void()> OnChange;

    // The 16 grid colours (silver before gray, as in the grid's cells), then clNone.
    const QList<TColor> &ColorList() const { return FColorList; }
    // The grid's mouse-up and the no-colour panel's mouse-up.
    virtual void ColorGridMouseUp(Qt::MouseButton Button);
    virtual void NonePanelMouseUp(Qt::MouseButton Button);
    // A style box was clicked: its style joins or leaves the bound item's style.
    void StyleClick(QCheckBox *Box);

protected:
    virtual void MakeColorList();
    virtual void AddColor(TColor Color);
    virtual void SetState(int Value);

private:
    // The grid cell of a colour; 16 (no cell) for one the grid does not have.
    int IndexOf(TColor Color) const;
    void ClearStyleBoxes(bool Enabled);

    int FState = 0;
    TFountainColor *FFountainColor = nullptr;
    TEditorMark *FEditorMark = nullptr;
    QList<TColor> FColorList;
    TColorGrid *FColorGrid;
    QWidget *FclNonePanel;
    QLabel *FBGLabel;
    QLabel *FFGLabel;
    QCheckBox *FBoldCheckBox;
    QCheckBox *FUnderlineCheckBox;
    QCheckBox *FItalicCheckBox;
};

class TfrmEditorOption : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog on EditorProp: the sample takes the property set and the
    // controls take the sample's values.
    explicit TfrmEditorOption(TEditorProp *EditorProp, QWidget *Parent = nullptr);
    ~TfrmEditorOption() override;

    // Runs the dialog on EditorProp; false at once for none, else true after OK.
    static bool ShowWindow(TEditorProp *EditorProp);

    // The reserved words as typed: the first line that still holds a blank once trimmed
    // (empty when none), and the trimmed non-empty lines.
    static QString LineWithBlank(const QString &Text);
    static QStringList ReservedWordsOf(const QString &Text);

    void btnOkClick();
    void btnInitReservewordClick();
    void lstColorsClick();
    void txtFontSizeChange();
    void lstFontNameClick();

    QTabWidget *pgcMain;
    QWidget *tabGeneral, *tabColor, *tabReserve;
    TEditor *txtSample;
    QCheckBox *chkFreeCaret, *chkAutoIndent, *chkBackSpaceUnIndent, *chkInTab, *chkNextLine, *chkTabIndent,
        *chkSoftTab, *chkSelMove;
    QSpinBox *spnTabSize;
    QListWidget *lstFontName, *lstFontSize, *lstColors;
    TktNumEdit *txtFontSize;
    TColorGrid *grdColors;
    QWidget *pnlColors;
    QLabel *lblFG, *lblBG;
    QGroupBox *grpStyle;
    QCheckBox *chkBold, *chkUL, *chkItalic;
    QCheckBox *chkLeftBarVisible, *chkRulerVisible;
    TktRadioGroup *rdoRulerRange;
    QPushButton *btnInitReserveword;
    QPlainTextEdit *txtReserve;
    QPushButton *btnOk, *btnCancel, *btnHelp;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void buildGeneralPage();
    void buildColorPage();
    void buildReservePage();
    void loadControls();
    void prepareSample();
    void fillFontList();
    // After a colour change: the marks show exactly when they have a colour, and the
    // block comment takes the comment colours.
    void refreshSample();
    void FontFountainChanged(TPersistent *Sender);
    void RulerChanged(TPersistent *Sender);
    void LeftbarChanged(TPersistent *Sender);

    TEditorProp *FEditorProp;
    bool FShowTrueType = false;
    std::unique_ptr<TEditorColorManager> FViewColorManager;
    std::unique_ptr<TFountainColor> FFontFountain;
    std::unique_ptr<TFountainColor> FRulerFountain;
    std::unique_ptr<TEditorMark> FRulerMark;
    std::unique_ptr<TFountainColor> FLeftbarFountain;
};
