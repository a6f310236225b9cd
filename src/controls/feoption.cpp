// The editor options dialog and its colour manager.
#include "controls/feoption.h"

#include "controls/ktdialog.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/fmainservices.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "editor/editor.h"
#include "editor/editorprop.h"
#include "editor/edtstrings.h"
#include "platform/colors.h"
#include "platform/fonts.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The platform's standard colour names in their standard order, as $00BBGGRR values.
constexpr TColor kStandardColors[] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,   // black .. gray
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,   // silver .. white
};

// Four columns by four rows; CellRect divides by that 4 directly, so a change here needs one there
// too.
constexpr int kGridCells = 16;
// One past the last cell, and also the position of clNone in the manager's FColorList. An item
// without a colour and one whose colour is not in the palette therefore both get this index, and
// the grid marks no cell for them.
constexpr int kNoCell = 16;

bool inGrid(int Index)
{
    return Index >= 0 && Index < kGridCells;
}

// The items of lstColors in order; the marks are items 4 to 8.
const char *const kColorItems[] = {"基本色", "コメント", "リテラル値", "予約語", "EOF記号",
                                   "改行記号", "半角スペース記号", "全角スペース記号", "下線", "検索結果"};

// Help contexts of the dialog's controls.
struct THelpContext {
    // The object name given through Named or a constructor; the dialog looks the widget up by it.
    const char *Control;
    int Context;
};
// A name here that matches no widget is skipped without a message, so renaming a control means
// changing its entry as well.
constexpr THelpContext kHelpContexts[] = {
    {"chkFreeCaret", 20100}, {"chkAutoIndent", 20110}, {"chkBackSpaceUnIndent", 20120}, {"chkInTab", 20130},
    {"chkNextLine", 20160}, {"chkTabIndent", 20170}, {"chkSoftTab", 20190}, {"spnTabSize", 20200},
    {"chkSelMove", 20230}, {"lstColors", 30100}, {"grdColors", 30110}, {"grpStyle", 30120},
    {"chkBold", 30120}, {"chkUL", 30120}, {"chkItalic", 30120}, {"txtSample", 30260},
    {"chkLeftBarVisible", 40190}, {"chkRulerVisible", 40120}, {"rdoRulerRange", 40140},
    {"lstFontName", 10120}, {"lstFontSize", 10140}, {"btnInitReserveword", 60110},
};

// Turns the font's flags into style bits; FontFountainChanged does the reverse, and a style added
// to one has to be added to the other.
TFontStyles stylesOf(const QFont &Font)
{
    TFontStyles s = 0;
    if (Font.bold())
        s |= fsBold;
    if (Font.italic())
        s |= fsItalic;
    if (Font.underline())
        s |= fsUnderline;
    return s;
}

} // namespace

// ---- TColorGrid --------------------------------------------------------------------------

TColorGrid::TColorGrid(QWidget *Parent)
    : QWidget(Parent)
{
    setMinimumSize(120, 96);
}

// Cells are numbered row by row. At the minimum size of 120 by 96 a cell is 30 by 24, so index 6
// is column 2, row 1, at (60, 24). Pixels left over by the integer division, at the right and
// bottom, belong to no cell.
QRect TColorGrid::CellRect(int Index) const
{
    const int w = width() / 4;
    const int h = height() / 4;
    return {(Index % 4) * w, (Index / 4) * h, w, h};
}

// Tests the full cell, including the thin gap that paintEvent leaves between the boxes; -1 means
// the point lies outside them all.
int TColorGrid::CellAt(QPoint Pos) const
{
    for (int i = 0; i < kGridCells; ++i)
        if (CellRect(i).contains(Pos))
            return i;
    return -1;
}

void TColorGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Colors is filled from outside by the colour manager, so the loop also stops at its size and
    // paints nothing while it is empty.
    for (int i = 0; i < kGridCells && i < Colors.size(); ++i) {
        // A one pixel pen draws the frame one pixel beyond the rectangle at the right and bottom,
        // hence 2 there and 1 at the left and top: a 30 by 24 cell gives a 27 by 21 rectangle.
        const QRect r = CellRect(i).adjusted(1, 1, -2, -2);
        p.fillRect(r, ColorFromStored(Colors.at(i)));
        p.setPen(isEnabled() ? Qt::black : Qt::gray);
        p.drawRect(r);
        QString marker;
        if (i == ForegroundIndex)
            marker += QStringLiteral("FG");
        // A cell that is both foreground and background reads "FG/BG". The background mark also
        // depends on BackgroundEnabled, because its index can be left over from an item chosen
        // before.
        if (i == BackgroundIndex && BackgroundEnabled)
            marker += marker.isEmpty() ? QStringLiteral("BG") : QStringLiteral("/BG");
        if (!marker.isEmpty()) {
            const QColor c = ColorFromStored(Colors.at(i));
            // White on dark cells and black on light ones, so that the mark can be read on each
            // palette colour.
            p.setPen(c.lightness() < 128 ? Qt::white : Qt::black);
            p.drawText(r, Qt::AlignCenter, marker);
        }
    }
}

// The left button moves the foreground and the right one the background. A release outside the
// cells, or with a button whose part is switched off, changes nothing and is not reported.
void TColorGrid::mouseReleaseEvent(QMouseEvent *e)
{
    const int cell = CellAt(e->position().toPoint());
    if (cell < 0 || !isEnabled())
        return;
    if (e->button() == Qt::LeftButton && ForegroundEnabled)
        ForegroundIndex = cell;
    else if (e->button() == Qt::RightButton && BackgroundEnabled)
        BackgroundIndex = cell;
    else
        return;
    // The index has its new value before OnMouseUp runs, since the manager reads the chosen cell
    // from the grid and gets only the button passed.
    update();
    if (OnMouseUp)
        OnMouseUp(e->button());
}

// ---- TEditorColorManager -------------------------------------------------------------------

TEditorColorManager::TEditorColorManager(TColorGrid *ColorGrid, QWidget *clNonePanel, QLabel *BGLabel,
                                         QLabel *FGLabel, QCheckBox *BoldCheckBox, QCheckBox *UnderlineCheckBox,
                                         QCheckBox *ItalicCheckBox)
    : FColorGrid(ColorGrid), FclNonePanel(clNonePanel), FBGLabel(BGLabel), FFGLabel(FGLabel),
      FBoldCheckBox(BoldCheckBox), FUnderlineCheckBox(UnderlineCheckBox), FItalicCheckBox(ItalicCheckBox)
{
    // The list has to exist before its first 16 entries are handed to the grid; the clNone at its
    // end stays with the manager.
    MakeColorList();
    FColorGrid->Colors = FColorList.mid(0, kGridCells);
    FColorGrid->OnMouseUp = [this](Qt::MouseButton b) { ColorGridMouseUp(b); };
    // The signal is clicked and not toggled, so the setChecked calls that load an item's style do
    // not come back as edits. The connections last as long as the boxes and hold a bare pointer to
    // the manager, as the grid's callback does, so the manager must be there whenever a click can
    // arrive.
    for (QCheckBox *box : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox})
        QObject::connect(box, &QCheckBox::clicked, box, [this, box] { StyleClick(box); });
}

void TEditorColorManager::MakeColorList()
{
    FColorList.clear();
    for (TColor c : kStandardColors)
        AddColor(c);
    // The grid shows silver before gray.
    FColorList.swapItemsAt(7, 8);
    // Appended directly, because AddColor takes no more once 16 colours are in. It lands at
    // position 16, which is kNoCell, and IndexOf and the cell lookup rely on that.
    FColorList.append(clNone);
}

void TEditorColorManager::AddColor(TColor Color)
{
    if (FColorList.size() < kGridCells)
        FColorList.append(Color);
}

// Gives the colour's cell, or kNoCell for clNone and for a colour outside the palette. Silver,
// ninth in the standard table, gives 7 because of the swap. The item's own colour is not altered
// by a failed search.
int TEditorColorManager::IndexOf(TColor Color) const
{
    const qsizetype i = FColorList.indexOf(Color);
    return i < 0 ? kNoCell : static_cast<int>(i);
}

// Switching the boxes off also clears them, so that no style of the last item stays visible;
// switching them on leaves the checks for the caller to set.
void TEditorColorManager::ClearStyleBoxes(bool Enabled)
{
    for (QCheckBox *box : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox}) {
        if (!Enabled)
            box->setChecked(false);
        box->setEnabled(Enabled);
    }
}

// State 0 edits a TFountainColor with foreground, background and style; state 1 edits a
// TEditorMark, which takes a foreground only. The background label is hidden here for state 1
// alone, as SetFountainColor decides about it in state 0.
void TEditorColorManager::SetState(int Value)
{
    FState = Value;
    FColorGrid->ForegroundEnabled = true;
    FColorGrid->BackgroundEnabled = Value == 0;
    if (Value == 1)
        FBGLabel->setVisible(false);
    ClearStyleBoxes(Value == 0);
    FColorGrid->update();
}

// Makes Value the item that later clicks change and shows its present colours. The mark pointer is
// cleared, so at most one of the two pointers is set. Value is not owned and must live until
// another item is chosen or the manager goes.
void TEditorColorManager::SetFountainColor(TFountainColor *Value)
{
    FFountainColor = Value;
    FEditorMark = nullptr;
    // Comes before the branches because it enables the style boxes, which the branch for a null
    // Value then switches off again.
    SetState(0);
    if (Value) {
        FColorGrid->BackgroundIndex = IndexOf(Value->BkColor());
        FColorGrid->ForegroundIndex = IndexOf(Value->Color());
        FColorGrid->setEnabled(true);
        FclNonePanel->setEnabled(true);
        // The BG and FG labels on the "none" panel stand in for the grid's marks: each shows when
        // its colour has no cell.
        FBGLabel->setVisible(!inGrid(FColorGrid->BackgroundIndex));
        FFGLabel->setVisible(!inGrid(FColorGrid->ForegroundIndex));
        FBoldCheckBox->setChecked(Value->Style() & fsBold);
        FUnderlineCheckBox->setChecked(Value->Style() & fsUnderline);
        FItalicCheckBox->setChecked(Value->Style() & fsItalic);
    } else {
        FColorGrid->BackgroundIndex = kNoCell;
        FColorGrid->ForegroundIndex = kNoCell;
        FColorGrid->setEnabled(false);
        FclNonePanel->setEnabled(false);
        FBGLabel->setVisible(false);
        FFGLabel->setVisible(false);
        ClearStyleBoxes(false);
    }
    FColorGrid->update();
}

// The counterpart of SetFountainColor for marks. The grid keeps its old background index, which is
// neither painted nor changed by clicks while BackgroundEnabled is false.
void TEditorColorManager::SetEditorMark(TEditorMark *Value)
{
    FEditorMark = Value;
    FFountainColor = nullptr;
    SetState(1);
    if (Value) {
        // A mark whose colour is clNone gets kNoCell, so the FG label on the panel is shown for it
        // instead of a cell.
        FColorGrid->ForegroundIndex = IndexOf(Value->Color());
        FColorGrid->setEnabled(true);
        FclNonePanel->setEnabled(true);
        FFGLabel->setVisible(!inGrid(FColorGrid->ForegroundIndex));
    } else {
        FColorGrid->ForegroundIndex = kNoCell;
        FColorGrid->setEnabled(false);
        FclNonePanel->setEnabled(false);
        FFGLabel->setVisible(false);
    }
    FColorGrid->update();
}

// Runs after the grid has moved its index and writes that cell's colour into the current item.
// Buttons that do not apply, and a manager without an item, return early so that OnChange reports
// real edits only.
void TEditorColorManager::ColorGridMouseUp(Qt::MouseButton Button)
{
    // An index past the end falls back to clNone, the same colour that kNoCell finds inside the
    // list.
    const auto cellColor = [this](int Index) { return FColorList.value(Index, clNone); };
    if (FState == 1 && FEditorMark) {
        if (Button != Qt::LeftButton)
            return;
        FFGLabel->setVisible(false);
        FEditorMark->SetColor(cellColor(FColorGrid->ForegroundIndex));
    } else if (FState == 0 && FFountainColor) {
        if (Button == Qt::LeftButton) {
            FFountainColor->SetColor(cellColor(FColorGrid->ForegroundIndex));
            FFGLabel->setVisible(false);
        } else if (Button == Qt::RightButton) {
            FFountainColor->SetBkColor(cellColor(FColorGrid->BackgroundIndex));
            FBGLabel->setVisible(false);
        } else {
            return;
        }
    } else {
        return;
    }
    // Called last, since the dialog's handler reads the new colours back from the items.
    if (OnChange)
        OnChange();
}

// A click on the "none" panel sets the foreground (left) or background (right) to clNone. No cell
// was clicked here, so the index, the label and the repaint of the grid are all handled in this
// method.
void TEditorColorManager::NonePanelMouseUp(Qt::MouseButton Button)
{
    if (FState == 1 && FEditorMark) {
        if (Button != Qt::LeftButton)
            return;
        FFGLabel->setVisible(true);
        FColorGrid->ForegroundIndex = kNoCell;
        FEditorMark->SetColor(clNone);
    } else if (FState == 0 && FFountainColor) {
        if (Button == Qt::LeftButton) {
            FFGLabel->setVisible(true);
            FColorGrid->ForegroundIndex = kNoCell;
            FFountainColor->SetColor(clNone);
        } else if (Button == Qt::RightButton) {
            FBGLabel->setVisible(true);
            FColorGrid->BackgroundIndex = kNoCell;
            FFountainColor->SetBkColor(clNone);
        } else {
            return;
        }
    } else {
        return;
    }
    FColorGrid->update();
    if (OnChange)
        OnChange();
}

// Changes the one bit that belongs to Box and keeps the others: with bold and italic set, clearing
// the bold box leaves italic. Marks have no style, so state 1 is left out.
void TEditorColorManager::StyleClick(QCheckBox *Box)
{
    if (FState != 0 || !FFountainColor)
        return;
    const TFontStyles bit = Box == FBoldCheckBox ? fsBold : Box == FUnderlineCheckBox ? fsUnderline : fsItalic;
    const TFontStyles style = FFountainColor->Style();
    FFountainColor->SetStyle(Box->isChecked() ? (style | bit) : (style & ~bit));
}

// ---- TfrmEditorOption ----------------------------------------------------------------------

TfrmEditorOption::TfrmEditorOption(TEditorProp *EditorProp, QWidget *Parent)
    : QDialog(Parent), FEditorProp(EditorProp)
{
    setObjectName(QStringLiteral("frmEditorOption"));
    setWindowTitle(QStringLiteral("エディタオプション"));

    pgcMain = Named(new QTabWidget(this), "pgcMain");
    tabGeneral = Named(new QWidget, "tabGeneral");
    tabColor = Named(new QWidget, "tabColor");
    tabReserve = Named(new QWidget, "tabReserve");
    pgcMain->addTab(tabGeneral, QStringLiteral("全般"));
    pgcMain->addTab(tabColor, QStringLiteral("色・フォント"));
    pgcMain->addTab(tabReserve, QStringLiteral("予約語"));

    // The sample is the dialog's working copy. The controls on the pages change it, and
    // FEditorProp receives the result only in btnOkClick, so Cancel has nothing to undo. It is
    // created before the pages because their signal handlers use it.
    txtSample = Named(new TEditor(this), "txtSample");
    // Disabled because it only displays the settings and takes no input.
    txtSample->setEnabled(false);
    txtSample->setMinimumHeight(90);

    buildGeneralPage();
    buildColorPage();
    buildReservePage();

    const TDialogButtons buttons = MakeDialogButtons(this, 50200);
    btnOk = buttons.Ok;
    btnCancel = buttons.Cancel;
    btnHelp = buttons.Help;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pgcMain, 1);
    layout->addWidget(txtSample);
    layout->addLayout(buttons.Row);

    // Runs once the pages are built, since findChild can only find widgets that are already in the
    // dialog's tree.
    for (const THelpContext &h : kHelpContexts)
        if (QWidget *w = findChild<QWidget *>(QLatin1String(h.Control)))
            w->setProperty("HelpContext", h.Context);

    connect(btnOk, &QPushButton::clicked, this, &TfrmEditorOption::btnOkClick);

    // ShowWindow's part: the sample takes the property set, the controls the sample.
    FEditorProp->AssignTo(*txtSample);
    // Setting the controls fires their change signals, which write the values just read back to
    // the sample.
    loadControls();
    pgcMain->setCurrentWidget(tabGeneral);
    // The part run when the dialog is shown.
    prepareSample();
}

TfrmEditorOption::~TfrmEditorOption()
{
    // The manager refers to the sample's items and the controls: it goes first.
    FViewColorManager.reset();
}

void TfrmEditorOption::buildGeneralPage()
{
    auto *group = Named(new QGroupBox(QStringLiteral("　編集時の動作 "), tabGeneral), "grpEdit");
    auto *grid = new QVBoxLayout(group);
    // One row per check box. Box refers to the dialog's own member, so the loop stores the new
    // widget there, and Field names the caret flag that the box switches.
    struct TCaretBox {
        QCheckBox *&Box;
        const char *Name;
        const char *Caption;
        bool TEditorCaret::*Field;
    };
    const TCaretBox boxes[] = {
        {chkFreeCaret, "chkFreeCaret", "フリーカーソル ( 改行コードを超えてカーソルを移動できる )", &TEditorCaret::FreeCaret},
        {chkAutoIndent, "chkAutoIndent", "オートインデント", &TEditorCaret::AutoIndent},
        {chkBackSpaceUnIndent, "chkBackSpaceUnIndent", "バックスペース アンインデント", &TEditorCaret::BackSpaceUnIndent},
        {chkInTab, "chkInTab", "タブ文字上を移動可能にする", &TEditorCaret::InTab},
        {chkNextLine, "chkNextLine", "行末から次行の先頭にカーソルを移動する", &TEditorCaret::NextLine},
        {chkTabIndent, "chkTabIndent", "タブ文字を使ってインデントする", &TEditorCaret::TabIndent},
        {chkSoftTab, "chkSoftTab", "タブ文字を空白に置き換える", &TEditorCaret::SoftTab},
        {chkSelMove, "chkSelMove", "選択領域のマウス・ドラッグを許可", &TEditorCaret::SelMove},
    };
    for (const TCaretBox &b : boxes) {
        b.Box = Named(new QCheckBox(QString::fromUtf8(b.Caption), group), b.Name);
        grid->addWidget(b.Box);
        // Copied out of the table, which is local to this method and gone by the time the box is
        // toggled.
        const auto field = b.Field;
        connect(b.Box, &QCheckBox::toggled, this, [this, field](bool on) {
            TEditorCaret caret;
            // The whole caret is copied, one flag changed and the copy set again, so the other
            // settings keep their values.
            caret.Assign(*txtSample->Caret());
            caret.*field = on;
            txtSample->SetCaret(caret);
        });
    }
    spnTabSize = Named(new QSpinBox(group), "spnTabSize");
    // Set before the signal is connected: the range moves the box from 0 to 2, which would
    // otherwise be written to the sample as its tab size.
    spnTabSize->setRange(2, 8);
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(new QLabel(QStringLiteral("タブ文字数"), group));
    tabRow->addWidget(spnTabSize);
    tabRow->addStretch();
    // Position 7 puts the row after the first seven boxes, directly below chkSoftTab and above
    // chkSelMove. A box added to the table before that point shifts the number.
    grid->insertLayout(7, tabRow);
    connect(spnTabSize, &QSpinBox::valueChanged, this, [this](int v) {
        TEditorCaret caret;
        caret.Assign(*txtSample->Caret());
        caret.SetTabSpaceCount(v);
        txtSample->SetCaret(caret);
    });
    auto *layout = new QVBoxLayout(tabGeneral);
    layout->addWidget(group);
    layout->addStretch();
}

void TfrmEditorOption::buildColorPage()
{
    lstFontName = Named(new QListWidget(tabColor), "lstFontName");
    lstFontSize = Named(new QListWidget(tabColor), "lstFontSize");
    txtFontSize = Named(new TktNumEdit(tabColor), "txtFontSize");
    txtFontSize->setMaxLength(2);
    lstColors = Named(new QListWidget(tabColor), "lstColors");
    // The row numbers are the cases of the switch in lstColorsClick, so the order of kColorItems
    // and that switch must change together.
    for (const char *item : kColorItems)
        lstColors->addItem(QString::fromUtf8(item));
    grdColors = Named(new TColorGrid(tabColor), "grdColors");
    pnlColors = Named(new QFrame(tabColor), "pnlColors");
    static_cast<QFrame *>(pnlColors)->setFrameShape(QFrame::Panel);
    auto *noneText = new QLabel(QStringLiteral("指定なし"), pnlColors);
    lblFG = Named(new QLabel(QStringLiteral("FG"), pnlColors), "lblFG");
    lblBG = Named(new QLabel(QStringLiteral("BG"), pnlColors), "lblBG");
    auto *noneRow = new QHBoxLayout(pnlColors);
    noneRow->addWidget(lblFG);
    noneRow->addWidget(noneText, 1, Qt::AlignCenter);
    noneRow->addWidget(lblBG);
    // The labels cover parts of the panel and receive the mouse first, so they are watched too and
    // a click anywhere on the panel counts.
    for (QWidget *w : {static_cast<QWidget *>(pnlColors), static_cast<QWidget *>(noneText),
                       static_cast<QWidget *>(lblFG), static_cast<QWidget *>(lblBG)})
        w->installEventFilter(this);

    grpStyle = Named(new QGroupBox(QStringLiteral(" スタイル "), tabColor), "grpStyle");
    chkBold = Named(new QCheckBox(QStringLiteral("太字"), grpStyle), "chkBold");
    chkUL = Named(new QCheckBox(QStringLiteral("下線"), grpStyle), "chkUL");
    chkItalic = Named(new QCheckBox(QStringLiteral("斜体"), grpStyle), "chkItalic");
    auto *styleRow = new QHBoxLayout(grpStyle);
    styleRow->addWidget(chkBold);
    styleRow->addWidget(chkUL);
    styleRow->addWidget(chkItalic);
    // Hidden but still built, because the colour manager is given these three boxes and sets them
    // for each item.
    grpStyle->setVisible(false);

    chkLeftBarVisible = Named(new QCheckBox(QStringLiteral("行番号を表示する"), tabColor), "chkLeftBarVisible");
    chkRulerVisible = Named(new QCheckBox(QStringLiteral("ルーラーを表示する"), tabColor), "chkRulerVisible");
    // Index 0 is a range of 10 and index 1 a range of 8; the Clicked handler below and
    // loadControls use the same mapping.
    rdoRulerRange = new TktRadioGroup(QStringLiteral("rdoRulerRange"), QStringLiteral(" ルーラー単位 "),
                                      {QStringLiteral("10"), QStringLiteral("8")}, 2, tabColor);

    auto *grid = new QGridLayout(tabColor);
    grid->addWidget(new QLabel(QStringLiteral("フォント"), tabColor), 0, 0);
    grid->addWidget(lstFontName, 1, 0, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("サイズ"), tabColor), 0, 1);
    grid->addWidget(txtFontSize, 1, 1);
    grid->addWidget(lstFontSize, 2, 1, 2, 1);
    grid->addWidget(lstColors, 0, 2, 4, 1);
    grid->addWidget(grdColors, 0, 3, 2, 1);
    grid->addWidget(pnlColors, 2, 3);
    grid->addWidget(grpStyle, 3, 3);
    grid->addWidget(chkLeftBarVisible, 4, 0, 1, 2);
    grid->addWidget(chkRulerVisible, 5, 0, 1, 2);
    grid->addWidget(rdoRulerRange, 4, 2, 2, 2);
    grid->setRowStretch(3, 1);

    connect(lstFontName, &QListWidget::itemClicked, this, &TfrmEditorOption::lstFontNameClick);
    // A click on a size only fills the edit field. Its textChanged signal then sets the font, so
    // typed and picked sizes take the same path.
    connect(lstFontSize, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { txtFontSize->setText(item->text()); });
    connect(txtFontSize, &QLineEdit::textChanged, this, &TfrmEditorOption::txtFontSizeChange);
    // Follows the current row, so choosing an item by keyboard works like a click.
    connect(lstColors, &QListWidget::currentRowChanged, this, &TfrmEditorOption::lstColorsClick);
    connect(chkLeftBarVisible, &QCheckBox::toggled, this, [this](bool on) { txtSample->Leftbar()->SetVisible(on); });
    connect(chkRulerVisible, &QCheckBox::toggled, this, [this](bool on) { txtSample->Ruler()->SetVisible(on); });
    connect(rdoRulerRange, &TktRadioGroup::Clicked, this,
            [this](int index) { txtSample->Ruler()->SetGaugeRange(index == 1 ? 8 : 10); });
}

// The words are edited as plain text, one per line. Nothing here reaches the sample while typing;
// btnOkClick reads the text and checks it.
void TfrmEditorOption::buildReservePage()
{
    btnInitReserveword = Named(new QPushButton(QStringLiteral("初期値"), tabReserve), "btnInitReserveword");
    txtReserve = Named(new QPlainTextEdit(tabReserve), "txtReserve");
    txtReserve->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtReserve->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *layout = new QVBoxLayout(tabReserve);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(btnInitReserveword);
    layout->addLayout(top);
    layout->addWidget(txtReserve, 1);
    connect(btnInitReserveword, &QPushButton::clicked, this, &TfrmEditorOption::btnInitReservewordClick);
}

void TfrmEditorOption::loadControls()
{
    const TEditorCaret *caret = txtSample->Caret();
    // The flags are copied into the array before any box is set, because each box that changes
    // makes its handler replace the sample's caret.
    const std::pair<QCheckBox *, bool> boxes[] = {
        {chkFreeCaret, caret->FreeCaret}, {chkAutoIndent, caret->AutoIndent},
        {chkBackSpaceUnIndent, caret->BackSpaceUnIndent}, {chkInTab, caret->InTab},
        {chkNextLine, caret->NextLine}, {chkTabIndent, caret->TabIndent},
        {chkSoftTab, caret->SoftTab}, {chkSelMove, caret->SelMove},
        {chkLeftBarVisible, txtSample->Leftbar()->Visible()}, {chkRulerVisible, txtSample->Ruler()->Visible()},
    };
    for (const auto &[box, value] : boxes)
        box->setChecked(value);
    spnTabSize->setValue(caret->TabSpaceCount());
    // A stored range other than 8 is shown as 10, the same fallback the click handler uses.
    rdoRulerRange->SetItemIndex(txtSample->Ruler()->GaugeRange() == 8 ? 1 : 0);
    txtReserve->setPlainText(txtSample->ReserveWordList().Strings().join(QLatin1Char('\n')));
}

void TfrmEditorOption::prepareSample()
{
    // Three short lines with a comment, a string literal, keywords, a tab and blanks, so that most
    // of the colours and marks have something to appear on.
    txtSample->Lines()->Assign({QStringLiteral("/* 表示サンプル */"), QStringLiteral("SELECT COL01, 'ABC' FROM SAMPLE01"),
                                QStringLiteral("\tORDER BY 1; -- COL01 でソート")});

    // The base colours belong to the sample and its font, not to an item the manager could edit.
    // This object holds a copy of them, and FontFountainChanged carries each change back.
    FFontFountain = std::make_unique<TFountainColor>();
    FFontFountain->SetBkColor(txtSample->Color());
    FFontFountain->SetColor(txtSample->FontColor());
    FFontFountain->SetStyle(stylesOf(txtSample->Font()));
    // Attached after the values are loaded, so that copying them in cannot write a half filled set
    // back to the sample. The ruler and left bar objects below are set up in the same order.
    FFontFountain->OnChange = TChangeHandler::Of<&TfrmEditorOption::FontFountainChanged>(this);
    FRulerFountain = std::make_unique<TFountainColor>();
    FRulerFountain->SetBkColor(txtSample->Ruler()->BkColor());
    FRulerFountain->SetColor(txtSample->Ruler()->Color());
    FRulerFountain->OnChange = TChangeHandler::Of<&TfrmEditorOption::RulerChanged>(this);
    // RulerChanged reads both FRulerFountain and FRulerMark, so both have to exist before either
    // of them can report a change.
    FRulerMark = std::make_unique<TEditorMark>();
    FRulerMark->SetColor(txtSample->Ruler()->MarkColor());
    FRulerMark->OnChange = TChangeHandler::Of<&TfrmEditorOption::RulerChanged>(this);
    FLeftbarFountain = std::make_unique<TFountainColor>();
    FLeftbarFountain->SetBkColor(txtSample->Leftbar()->BkColor());
    FLeftbarFountain->SetColor(txtSample->Leftbar()->Color());
    FLeftbarFountain->OnChange = TChangeHandler::Of<&TfrmEditorOption::LeftbarChanged>(this);

    // Needs the colour page's controls, and has to exist before a row of lstColors is selected at
    // the end of this method, as lstColorsClick does nothing without it.
    FViewColorManager = std::make_unique<TEditorColorManager>(grdColors, pnlColors, lblBG, lblFG, chkBold, chkUL,
                                                              chkItalic);
    FViewColorManager->OnChange = [this] { refreshSample(); };

    fillFontList();
    for (int size = 8; size <= 50; ++size)
        lstFontSize->addItem(QString::number(size));
    // The size is matched as text. A font sized in pixels reports -1 and so finds no entry.
    const QList<QListWidgetItem *> sizes =
        lstFontSize->findItems(QString::number(txtSample->Font().pointSize()), Qt::MatchExactly);
    if (!sizes.isEmpty()) {
        lstFontSize->setCurrentItem(sizes.first());
    } else {
        // A size outside 8 to 50 is replaced in the sample as well: 60 becomes 8, the first entry,
        // so that list and sample agree.
        lstFontSize->setCurrentRow(0);
        QFont font = txtSample->Font();
        font.setPointSize(lstFontSize->item(0)->text().toInt());
        txtSample->SetFont(font);
    }
    // The small sample shows no scroll bars; btnOkClick puts them back into the property set after
    // copying from here.
    txtSample->SetScrollBars(ssNone);
    txtFontSize->setText(QString::number(txtSample->Font().pointSize()));

    lstColors->setCurrentRow(0);
    // setCurrentRow signals only when the row changes, so the call is made directly too. A second
    // run just selects the same item again.
    lstColorsClick();
}

// Fills the list and selects the sample's font. When the name is neither listed nor a mapped one,
// the first entry is selected and applied to the sample.
void TfrmEditorOption::fillFontList()
{
    const QStringList families = QFontDatabase::families();
    // Only fixed pitch families are listed unless FShowTrueType is set. Names starting with "@"
    // are the variants for vertical writing and are left out.
    for (const QString &family : families)
        if ((FShowTrueType || QFontDatabase::isFixedPitch(family)) && !family.startsWith(QLatin1Char('@')))
            lstFontName->addItem(family);
    lstFontName->addItem(QStringLiteral("MS UI Gothic"));
    // A Windows name the program maps to an installed font (the default "ＭＳ ゴシック")
    // is offered as it is stored, so that OK keeps it rather than the first font listed.
    const QString name = txtSample->Font().family();
    // MatchFixedString compares the whole name without regard to letter case, so a stored name in
    // other capitals still finds its entry.
    QList<QListWidgetItem *> found = lstFontName->findItems(name, Qt::MatchFixedString);
    if (found.isEmpty() && MapFontFamily(name) != name.trimmed()) {
        // Goes in front of the last entry, the one that was added by name above.
        lstFontName->insertItem(lstFontName->count() - 1, name);
        found = lstFontName->findItems(name, Qt::MatchFixedString);
    }
    if (!found.isEmpty()) {
        lstFontName->setCurrentItem(found.first());
        return;
    }
    lstFontName->setCurrentRow(0);
    // Selecting a row from code does not emit itemClicked, so the family is applied to the sample
    // by hand.
    lstFontNameClick();
}

void TfrmEditorOption::lstFontNameClick()
{
    if (!lstFontName->currentItem())
        return;
    // Works on a copy of the current font, so size and style stay when the family changes.
    QFont font = txtSample->Font();
    font.setFamily(lstFontName->currentItem()->text());
    txtSample->SetFont(font);
}

void TfrmEditorOption::txtFontSizeChange()
{
    bool ok = false;
    int size = txtFontSize->text().toInt(&ok);
    // An empty field previews at 10 points while the user is typing; the field keeps its text, and
    // OK still refuses it.
    if (!ok)
        size = 10;
    // A size of 0 is refused on OK; the sample keeps its size meanwhile.
    if (size <= 0)
        return;
    QFont font = txtSample->Font();
    font.setPointSize(size);
    txtSample->SetFont(font);
}

// Hands the manager the object behind the selected row. Rows 4 to 8 are marks, which take a
// foreground only; the others have a background too, and row 0 goes through FFontFountain. With no
// row selected the manager keeps its item.
void TfrmEditorOption::lstColorsClick()
{
    // The row can change before prepareSample has created the manager.
    if (!FViewColorManager)
        return;
    TEditorColors *colors = txtSample->View()->Colors();
    TEditorMarks *marks = txtSample->Marks();
    switch (lstColors->currentRow()) {
    case 0: FViewColorManager->SetFountainColor(FFontFountain.get()); break;
    case 1: FViewColorManager->SetFountainColor(colors->Comment()); break;
    case 2: FViewColorManager->SetFountainColor(colors->Str()); break;
    case 3: FViewColorManager->SetFountainColor(colors->Reserve()); break;
    case 4: FViewColorManager->SetEditorMark(marks->EofMark()); break;
    case 5: FViewColorManager->SetEditorMark(marks->RetMark()); break;
    case 6: FViewColorManager->SetEditorMark(marks->SemiSpaceMark()); break;
    case 7: FViewColorManager->SetEditorMark(marks->SpaceMark()); break;
    case 8: FViewColorManager->SetEditorMark(marks->Underline()); break;
    case 9: FViewColorManager->SetFountainColor(colors->Hit()); break;
    default: break;
    }
}

// Runs after each colour edit and brings along what depends on the colours: the visibility of the
// marks and the colours of the first bracket entry.
void TfrmEditorOption::refreshSample()
{
    TEditorMarks *marks = txtSample->Marks();
    // A mark is shown exactly when it has a colour, so choosing "none" for it on the panel is how
    // the user hides it.
    for (TEditorMark *mark : {marks->EofMark(), marks->RetMark(), marks->Underline(), marks->SemiSpaceMark(),
                              marks->SpaceMark()})
        mark->SetVisible(mark->Color() != clNone);
    TFountainBracketCollection *brackets = txtSample->View()->Brackets();
    // The first bracket entry has colours of its own, which are copied from the comment item so
    // that both look alike. The count is tested because the collection may be empty.
    if (brackets->Count() > 0) {
        const TEditorColor *comment = txtSample->View()->Colors()->Comment();
        brackets->BracketItems(0)->ItemColor()->SetColor(comment->Color());
        brackets->BracketItems(0)->ItemColor()->SetBkColor(comment->BkColor());
    }
}

// Writes the base colours and the three style bits to the sample. It starts from the present font,
// so the family and size picked in the lists stay.
void TfrmEditorOption::FontFountainChanged(TPersistent *)
{
    txtSample->SetColor(FFontFountain->BkColor());
    txtSample->SetFontColor(FFontFountain->Color());
    QFont font = txtSample->Font();
    const TFontStyles style = FFontFountain->Style();
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    txtSample->SetFont(font);
}

// Shared by FRulerFountain and FRulerMark; it writes all three colours whichever of them changed.
void TfrmEditorOption::RulerChanged(TPersistent *)
{
    txtSample->Ruler()->SetBkColor(FRulerFountain->BkColor());
    txtSample->Ruler()->SetColor(FRulerFountain->Color());
    txtSample->Ruler()->SetMarkColor(FRulerMark->Color());
}

void TfrmEditorOption::LeftbarChanged(TPersistent *)
{
    txtSample->Leftbar()->SetBkColor(FLeftbarFountain->BkColor());
    txtSample->Leftbar()->SetColor(FLeftbarFountain->Color());
}

bool TfrmEditorOption::eventFilter(QObject *Watched, QEvent *Event)
{
    // The manager is tested before pnlColors is used, and a disabled panel means that no item is
    // selected.
    if (Event->type() == QEvent::MouseButtonRelease && FViewColorManager && pnlColors->isEnabled()) {
        FViewColorManager->NonePanelMouseUp(static_cast<QMouseEvent *>(Event)->button());
        // Reported as handled, so that a release on a label does not go on to the panel, where
        // this filter would act on it a second time.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Finds the first line with a blank between its words and returns it trimmed for the message.
// "ORDER BY" is returned, while " SELECT " passes because blanks at the ends are trimmed first. An
// empty result means that there is none.
QString TfrmEditorOption::LineWithBlank(const QString &Text)
{
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString word = line.trimmed();
        if (word.contains(QLatin1Char(' ')))
            return word;
    }
    return {};
}

// Gives the trimmed lines in their order, repeated ones included: " SELECT ", an empty line and
// "FROM" give SELECT and FROM.
QStringList TfrmEditorOption::ReservedWordsOf(const QString &Text)
{
    // An empty line is no word: the settings store keeps the words as value names, where
    // an empty one would be the key's default value.
    QStringList words;
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString word = line.trimmed();
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

// Both checks come before the first change, so a refused input leaves the sample's words,
// ReserveList and FEditorProp as they were. Each refusal brings the page with the faulty field to
// the front and keeps the dialog open.
void TfrmEditorOption::btnOkClick()
{
    // ValueInt is tested beside the empty text because "0" and "00" are filled in but give no
    // usable size.
    if (txtFontSize->text().trimmed().isEmpty() || txtFontSize->ValueInt() == 0) {
        pgcMain->setCurrentWidget(tabColor);
        ShowMessageBox(QStringLiteral("サイズは1以上の整数で入力して下さい。"), MB_OK | MB_ICONWARNING);
        txtFontSize->setFocus();
        return;
    }
    const QString text = txtReserve->toPlainText();
    const QString bad = LineWithBlank(text);
    if (!bad.isEmpty()) {
        pgcMain->setCurrentWidget(tabReserve);
        ShowMessageBox(QStringLiteral("予約語に空白が含まれているため登録できません。(") + bad + QLatin1Char(')'),
                       MB_OK | MB_ICONWARNING);
        txtReserve->setFocus();
        return;
    }
    QStringList words = ReservedWordsOf(text);
    txtReserve->setPlainText(words.join(QLatin1Char('\n')));
    TWordList list;
    list.SetStrings(words);
    // The sample gets the words in the order typed; the sort below comes afterwards and applies to
    // ReserveList.
    txtSample->SetReserveWordList(list);
    SortReserveList(words);
    ReserveList = words;
    // The only place where the edited settings leave the sample. The scroll bars are set after it,
    // as the copy would otherwise pass on the sample's setting of none.
    FEditorProp->Assign(*txtSample);
    FEditorProp->SetScrollBars(ssBoth);
    // ShowWindow compares with this 1 to tell OK from Cancel.
    done(1);
}

// Replaces only the text on the page after a confirmation. The words take effect with OK, so
// Cancel still drops them.
void TfrmEditorOption::btnInitReservewordClick()
{
    if (ShowMessageBox(QStringLiteral("予約語を初期値に戻しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    QStringList words;
    LoadReservedWords(words);
    SortReserveList(words);
    txtReserve->setPlainText(words.join(QLatin1Char('\n')));
}

// Runs the dialog modally and returns true only after OK, when EditorProp holds the new settings.
// A null EditorProp returns false before a dialog is built, since the constructor uses the pointer
// at once.
bool TfrmEditorOption::ShowWindow(TEditorProp *EditorProp)
{
    if (!EditorProp)
        return false;
    TfrmEditorOption dialog(EditorProp);
    return dialog.exec() == 1;
}
