// The report definition editor.
#include "output/fxlssetup.h"

#include "controls/ktgrid.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "core/ktsub.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The key under which StoreLayout writes, and RestoreLayout reads, the window's place and size and
// the column widths of the grids.
const QString XlsSetupLayoutKey = RegRoot + QStringLiteral("\\GUI\\XLSSETUP");

// These values index TGridSet::Actions and, in makeGrid, the captions and suffixes arrays, so the
// order here and the order there must stay the same.
enum { gaAdd, gaDelete, gaUp, gaDown };

QAction *makeAction(QObject *Parent, const char *Name, const char *Caption, const char *Hint)
{
    auto *action = new QAction(QString::fromUtf8(Caption), Parent);
    action->setObjectName(QLatin1String(Name));
    const QString hint = QString::fromUtf8(Hint);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// Gives 0 for an empty text, for one that is not a whole number and for one too large for an int.
// The callers' test for less than 1 therefore refuses all of these at once: " 12 " gives 12, "3a"
// gives 0.
int cellNumber(const QString &Text)
{
    return Text.trimmed().toInt();
}

} // namespace

// Builds the controls and their connections but reads no definition. ListDefinitions must follow:
// it fills the tabs and calls LoadDefinition, which shows the current one. From then on user edits
// reach changed(), FChanged enables the actions through UpdateActions, and SaveDefinition turns
// the controls back into a file.
TfrmXLSSetup::TfrmXLSSetup(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmXLSSetup"));
    setWindowTitle(QStringLiteral("レポート定義"));

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    actOk = makeAction(this, "actOk", "登録(&C)", "レポート定義を登録します。");
    actAdd = makeAction(this, "actAdd", "追加(&A)", "レポートを追加します。");
    actDelete = makeAction(this, "actDelete", "削除(&D)", "選択中のレポートを削除します。");
    actRefresh = makeAction(this, "actRefresh", "戻す(&R)", "編集前の状態に戻します。");
    actExit = makeAction(this, "actExit", "終了(&X)", "編集を中断し画面を閉じます。");
    for (QAction *a : {actOk, actAdd, actDelete, actRefresh, actExit})
        tolCmd->addAction(a);

    tabReport = new QTabBar(this);
    tabReport->setObjectName(QStringLiteral("tabReport"));
    tabReport->setExpanding(false);

    auto *pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto label = [pnlHeader](const char *Name, const char *Caption) {
        auto *l = new QLabel(QString::fromUtf8(Caption), pnlHeader);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    txtName = new TktStrEdit(pnlHeader);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtXlsFile = new TktStrEdit(pnlHeader);
    txtXlsFile->setObjectName(QStringLiteral("txtXlsFile"));
    btnXLSFile = new QPushButton(QStringLiteral("..."), pnlHeader);
    btnXLSFile->setObjectName(QStringLiteral("btnXLSFile"));
    txtBodyTop = new TktNumEdit(pnlHeader);
    txtBodyTop->setObjectName(QStringLiteral("txtBodyTop"));
    txtBodyTop->setText(QStringLiteral("1"));
    txtBodyCount = new TktNumEdit(pnlHeader);
    txtBodyCount->setObjectName(QStringLiteral("txtBodyCount"));
    txtBodyCount->setText(QStringLiteral("1"));
    cmbDataType = new TktComboBox(pnlHeader);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    cmbDataType->setEditable(false);
    // The entries follow the order of ReportDefinitionTypes(), because selectedType and
    // LoadDefinition convert between combo index and type by position.
    for (int type : ReportDefinitionTypes())
        cmbDataType->addItem(ReportItemTable(type).Label);
    // A combo box selects its first entry by itself when it is filled; -1 puts it back to no type
    // chosen.
    cmbDataType->setCurrentIndex(-1);
    rdoOutputType = new TktRadioGroup(QStringLiteral("rdoOutputType"), QStringLiteral(" 複数データ出力時 "),
                                      {QStringLiteral("別ファイル"), QStringLiteral("別シート")}, 2, pnlHeader);
    auto *headerLayout = new QGridLayout(pnlHeader);
    headerLayout->addWidget(label("lblName", "Excel定義名"), 0, 0);
    headerLayout->addWidget(txtName, 0, 1);
    headerLayout->addWidget(label("lblXlsFile", "フォームファイル"), 1, 0);
    headerLayout->addWidget(txtXlsFile, 1, 1);
    headerLayout->addWidget(btnXLSFile, 1, 2);
    headerLayout->addWidget(label("lblBodyTop", "明細開始位置"), 2, 0);
    headerLayout->addWidget(txtBodyTop, 2, 1);
    headerLayout->addWidget(label("lblBodyCount", "明細行数"), 3, 0);
    headerLayout->addWidget(txtBodyCount, 3, 1);
    headerLayout->addWidget(label("lblDataType", "定義タイプ"), 4, 0);
    headerLayout->addWidget(cmbDataType, 4, 1);
    headerLayout->addWidget(rdoOutputType, 5, 0, 1, 3);

    grpHeader = new QGroupBox(QStringLiteral(" 見出部 "), this);
    grpHeader->setObjectName(QStringLiteral("grpHeader"));
    auto *pnlBody = new QSplitter(Qt::Vertical, this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    grpBody1 = new QGroupBox(QStringLiteral(" 明細部1 "), pnlBody);
    grpBody1->setObjectName(QStringLiteral("grpBody1"));
    grpBody2 = new QGroupBox(QStringLiteral(" 明細部2 "), pnlBody);
    grpBody2->setObjectName(QStringLiteral("grpBody2"));
    // makeGrid appends to FGrids, so these calls fix the order header, body 1, body 2.
    // LoadDefinition and SaveDefinition pair FGrids[0] to FGrids[2] with the areas of a definition
    // by that index.
    grdHeaderCol = makeGrid(grpHeader, "grdHeaderCol", "Header", raHeader);
    grdBodyCol1 = makeGrid(grpBody1, "grdBodyCol1", "Body1", raBody1);
    grdBodyCol2 = makeGrid(grpBody2, "grdBodyCol2", "Body2", raBody2);
    auto *grids = new QHBoxLayout;
    grids->addWidget(grpHeader, 1);
    grids->addWidget(pnlBody, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tolCmd);
    layout->addWidget(tabReport);
    layout->addWidget(pnlHeader);
    layout->addLayout(grids, 1);
    resize(760, 560);

    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    connect(actAdd, &QAction::triggered, this, [this] { actAddExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actRefresh, &QAction::triggered, this, [this] { actRefreshExecute(); });
    // Goes through the overridden done, so unsaved changes are asked about here as well.
    connect(actExit, &QAction::triggered, this, [this] { done(2); });
    // textEdited comes from the user's typing and not from setText, so filling the fields in code
    // does not count as a change. The cast below is unchecked: a control added to this list must
    // be a QLineEdit.
    for (QObject *edit : {static_cast<QObject *>(txtName), static_cast<QObject *>(txtXlsFile),
                          static_cast<QObject *>(txtBodyTop), static_cast<QObject *>(txtBodyCount)})
        connect(static_cast<QLineEdit *>(edit), &QLineEdit::textEdited, this, [this] { changed(); });
    connect(rdoOutputType, &TktRadioGroup::Clicked, this, [this] { changed(); });
    // activated comes from the user's choice and not from setCurrentIndex, which is why
    // LoadDefinition calls cmbDataTypeSelect itself.
    connect(cmbDataType, &QComboBox::activated, this, [this] { cmbDataTypeSelect(); });
    connect(btnXLSFile, &QPushButton::clicked, this, &TfrmXLSSetup::btnXLSFileClick);
    // The signal arrives when the tab bar has already moved, so a refused change has to be undone
    // rather than prevented. FShownTab holds the tab whose definition the controls show; FLoading
    // marks moves made by the code itself.
    connect(tabReport, &QTabBar::currentChanged, this, [this](int index) {
        if (FLoading || index == FShownTab)
            return;
        if (!tabReportChanging()) {
            // Without the blocker, going back would run this handler again.
            const QSignalBlocker block(tabReport);
            tabReport->setCurrentIndex(FShownTab);
            return;
        }
        // Qt does not support exceptions leaving a slot, so a definition that fails to load is
        // reported here.
        try {
            LoadDefinition();
        } catch (...) {
            ShowCurrentException();
        }
    });
    UpdateActions();
}

// Builds one area's tool bar and grid inside Box and registers both in FGrids. Row 0 is the
// heading and the last row is a blank one for new entries; the other methods count on that last
// row being there.
TktStringGrid *TfrmXLSSetup::makeGrid(QGroupBox *Box, const char *Name, const char *Prefix, TReportArea Area)
{
    auto *bar = new QToolBar(Box);
    bar->setObjectName(QStringLiteral("tol") + QLatin1String(Prefix));
    auto *grid = new TktStringGrid(Box);
    grid->setObjectName(QLatin1String(Name));
    grid->SetColCount(3);
    grid->SetRowCount(2);
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetHeader({QStringLiteral("行"), QStringLiteral("桁"), QStringLiteral("表示項目")});
    grid->SetColWidths(0, 50);
    grid->SetColWidths(1, 50);
    grid->SetColWidths(2, 155);
    // The cells are typed into and picked from: without editing on, nothing can be placed.
    grid->SetOptions(grid->Options() | goEditing | goColSizing);
    grid->SetGridMode(geAccess);
    grid->SetEditStyles(2, geDropList);
    // The list is made each time it is asked for, so it follows the type chosen at that moment.
    // With no type chosen it is empty.
    grid->OnGetPickListitems = [this, Area](TktStringGrid *, int, int, QStringList &Items) {
        Items.clear();
        const int type = selectedType();
        if (type < 0)
            return;
        for (int item : ReportAreaItems(type, Area))
            Items << ReportItemTable(item).Label;
    };
    // Text put into the blank last row adds another row below it: with 2 rows, typing in row 1
    // makes the count 3 and row 2 the new blank one. Emptying a cell adds nothing.
    grid->OnSetEditText = [this](TktStringGrid *Sender, int, int ARow, const QString &Value) {
        if (!Value.isEmpty() && ARow == Sender->RowCount() - 1)
            Sender->SetRowCount(Sender->RowCount() + 1);
        if (Sender->IsChanged())
            changed();
    };
    const char *captions[] = {"追加", "削除", "上に移動", "下に移動"};
    const char *suffixes[] = {"Add", "Delete", "Up", "Down"};
    QList<QAction *> actions;
    // i is passed on to gridAction as the value of the enum above. The object names are built from
    // the parts, as in actBody1Up.
    for (int i = 0; i < 4; ++i) {
        const QString prefix = QString::fromLatin1(Prefix);
        auto *a = makeAction(this, (QStringLiteral("act") + prefix + QLatin1String(suffixes[i])).toLatin1().constData(),
                             captions[i], captions[i]);
        bar->addAction(a);
        connect(a, &QAction::triggered, this, [this, grid, i] { gridAction(grid, i); });
        actions << a;
    }
    // What the row actions may do depends on the current row, so they are set again whenever it
    // moves.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    auto *layout = new QVBoxLayout(Box);
    layout->addWidget(bar);
    layout->addWidget(grid);
    // The key is in capitals and gets the column number appended in the registry, giving HEADER0
    // to HEADER2 for the header grid.
    FGrids.append({grid, Area, QString::fromLatin1(Prefix).toUpper(), actions});
    return grid;
}

QList<QAction *> TfrmXLSSetup::GridActions(TktStringGrid *Grid) const
{
    for (const TGridSet &set : FGrids)
        if (set.Grid == Grid)
            return set.Actions;
    return {};
}

// Works on the current row and leaves the blank last row alone: it can be neither deleted nor
// moved, and no row can be moved below it. With 5 rows, the entries are 1 to 3 and row 4 is blank,
// so up works on 2 and 3 and down on 1 and 2. A refused call returns before changed().
void TfrmXLSSetup::gridAction(TktStringGrid *Grid, int Which)
{
    const int r = Grid->Row();
    const int n = Grid->RowCount();
    switch (Which) {
    case gaAdd:
        if (r >= n - 1)
            return;
        Grid->InsertRow(r);
        Grid->SetRow(r);
        break;
    case gaDelete:
        if (r >= n - 1)
            return;
        Grid->DeleteRow(r);
        break;
    case gaUp:
        if (r <= 1 || r >= n - 1)
            return;
        Grid->MoveRow(r, r - 1);
        // The selection follows the moved entry, so repeated clicks carry the same entry further.
        Grid->SetRow(r - 1);
        break;
    case gaDown:
        if (r >= n - 2)
            return;
        Grid->MoveRow(r, r + 1);
        Grid->SetRow(r + 1);
        break;
    }
    Grid->scrollTo(Grid->currentIndex());
    changed();
}

// Returns -1 when no type is chosen; callers test for a negative value.
int TfrmXLSSetup::selectedType() const
{
    const int index = cmbDataType->currentIndex();
    return index < 0 ? -1 : ReportDefinitionTypes().value(index, -1);
}

// Marks the definition as edited. Calls made while LoadDefinition or ListDefinitions fills the
// controls are ignored, or a freshly loaded definition would count as edited.
void TfrmXLSSetup::changed()
{
    if (FLoading)
        return;
    FChanged = true;
    UpdateActions();
}

// Must run after each change of FChanged, of the current tab or of a grid's current row. Adding
// and deleting a report both reload the controls, so they are enabled only while there are no
// edits to lose.
void TfrmXLSSetup::UpdateActions()
{
    const bool tab = tabReport->currentIndex() >= 0;
    actOk->setEnabled(FChanged);
    actAdd->setEnabled(tab && !FChanged);
    actDelete->setEnabled(tab && !FChanged);
    actRefresh->setEnabled(FChanged);
    // The limits are those gridAction checks; change both together.
    for (const TGridSet &set : std::as_const(FGrids)) {
        const int r = set.Grid->Row();
        const int n = set.Grid->RowCount();
        set.Actions[gaAdd]->setEnabled(r < n - 1);
        set.Actions[gaDelete]->setEnabled(r < n - 1);
        set.Actions[gaUp]->setEnabled(1 < r && r < n - 1);
        set.Actions[gaDown]->setEnabled(r < n - 2);
    }
}

// Leaves each grid with its heading and one blank row. Save comes last, so that the emptied state
// is the one the grid keeps.
void TfrmXLSSetup::emptyGrids()
{
    for (const TGridSet &set : std::as_const(FGrids)) {
        set.Grid->SetRowCount(2);
        for (int c = 0; c < 3; ++c)
            set.Grid->SetCells(c, 1, QString());
        set.Grid->Save();
    }
}

void TfrmXLSSetup::ShowWindow()
{
    TfrmXLSSetup window(frmMain);
    // Runs however the function is left. The menu is rebuilt even when the dialog ends without
    // saving, because definitions may have been saved or deleted while it was open.
    const auto rebuild = qScopeGuard([] {
        if (frmMain)
            frmMain->SetReportList();
    });
    window.RestoreLayout();
    // A first definition that cannot be loaded is reported, and the editor still opens so that
    // another tab can be chosen.
    try {
        window.ListDefinitions();
    } catch (...) {
        ShowCurrentException();
    }
    window.exec();
    window.StoreLayout();
}

// A missing key or a registry error leaves the sizes set by the constructor. Each value falls back
// on its own to the current one when it is absent.
void TfrmXLSSetup::RestoreLayout()
{
    TktRegistry reg;
    try {
        if (!reg.OpenKeyReadOnly(XlsSetupLayoutKey))
            return;
    } catch (const std::exception &) {
        return;
    }
    move(reg.GetInteger(QStringLiteral("Left"), x()), reg.GetInteger(QStringLiteral("Top"), y()));
    resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    for (const TGridSet &set : std::as_const(FGrids))
        for (int c = 0; c < 3; ++c)
            set.Grid->SetColWidths(c, reg.GetInteger(set.Key + QString::number(c), set.Grid->ColWidths(c)));
}

// Registry errors are dropped here: losing the layout must not disturb the closing of the editor.
void TfrmXLSSetup::StoreLayout()
{
    try {
        TktRegistry reg;
        if (!reg.OpenKey(XlsSetupLayoutKey, true))
            return;
        reg.WriteInteger(QStringLiteral("Left"), x());
        reg.WriteInteger(QStringLiteral("Top"), y());
        reg.WriteInteger(QStringLiteral("Width"), width());
        reg.WriteInteger(QStringLiteral("Height"), height());
        for (const TGridSet &set : std::as_const(FGrids))
            for (int c = 0; c < 3; ++c)
                reg.WriteInteger(set.Key + QString::number(c), set.Grid->ColWidths(c));
    } catch (const std::exception &) {
    }
}

// Rebuilds the tabs from the .def files in name order, selects the first and loads it. Edits in
// the controls are lost, so callers save or ask beforehand.
void TfrmXLSSetup::ListDefinitions()
{
    {
        // Removing and adding tabs moves the current index and emits currentChanged. The flag
        // keeps that handler from loading a definition at every step; one load follows after the
        // block.
        FLoading = true;
        const auto done = qScopeGuard([this] { FLoading = false; });
        while (tabReport->count() > 0)
            tabReport->removeTab(0);
        const QDir folder(DataDir + ktdir::XlsDef);
        // completeBaseName cuts off only the last suffix, so a name with dots stays whole: a.b.def
        // gives a.b.
        for (const QFileInfo &info :
             folder.entryInfoList({QStringLiteral("*.def")}, QDir::Files | QDir::Hidden, QDir::Name))
            tabReport->addTab(info.completeBaseName());
        tabReport->setCurrentIndex(tabReport->count() > 0 ? 0 : -1);
    }
    LoadDefinition();
}

void TfrmXLSSetup::LoadDefinition()
{
    FLoading = true;
    // Runs on each way out: normal end, early return or exception. The state then matches what the
    // controls show, and an empty form leaves FSavedName empty, which SaveDefinition takes as a
    // definition without an earlier file.
    const auto done = qScopeGuard([this] {
        FLoading = false;
        FShownTab = tabReport->currentIndex();
        rdoOutputType->setEnabled(selectedType() != riObject);
        FSavedName = txtName->text();
        FChanged = false;
        UpdateActions();
    });
    // Everything is cleared first, so nothing of the previous definition remains when the tab is a
    // new one or its file cannot be read. The zeros do not pass CheckDefinition, so a new
    // definition needs both numbers entered.
    txtName->clear();
    txtXlsFile->clear();
    txtBodyTop->setText(QStringLiteral("0"));
    txtBodyCount->setText(QStringLiteral("0"));
    rdoOutputType->SetItemIndex(0);
    cmbDataType->setCurrentIndex(-1);
    FSavedType.clear();
    emptyGrids();
    const int tab = tabReport->currentIndex();
    // A tab without text is the one actAddExecute appended; it has no file to read.
    if (tab < 0 || tabReport->tabText(tab).isEmpty())
        return;
    const QString name = tabReport->tabText(tab);
    TReportDefinition def;
    try {
        def = LoadReportDefinition(ReportDefinitionFile(name));
    } catch (const EReportDefinition &e) {
        // Only the unknown format is handled here, and the form stays empty. Other definition
        // errors go on to the caller.
        if (e.message() != ReportFormatUnknownText())
            throw;
        ShowMessageBox(e.message(), MB_ICONERROR);
        return;
    }
    txtName->setText(name);
    txtXlsFile->setText(def.XlsFile);
    txtBodyTop->setText(QString::number(def.BodyTop));
    txtBodyCount->setText(QString::number(def.BodyCount));
    rdoOutputType->SetItemIndex(def.OutputType);
    cmbDataType->setCurrentIndex(int(ReportDefinitionTypes().indexOf(def.Type)));
    // The place of this call matters: after the name is set, or a name would be made up from the
    // type, and before the grids are filled, because it empties them.
    cmbDataTypeSelect();
    const QList<TReportPlacement> *areas[] = {&def.Header, &def.Body1, &def.Body2};
    for (int g = 0; g < 3; ++g) {
        TktStringGrid *grid = FGrids[g].Grid;
        // One row for the heading and one for the blank entry: 3 placements give 5 rows, with
        // entries in 1 to 3 and row 4 blank.
        grid->SetRowCount(int(areas[g]->size()) + 2);
        int row = 1;
        for (const TReportPlacement &p : *areas[g]) {
            grid->SetRows(row++, {QString::number(p.Row), QString::number(p.Col), ReportItemTable(p.Item).Label});
        }
        grid->SetRows(row, {QString(), QString(), QString()});
        grid->Save();
    }
}

// Choosing the same type again keeps the grids. Another type empties them, since the items an area
// offers depend on the type.
void TfrmXLSSetup::cmbDataTypeSelect()
{
    const QString text = cmbDataType->currentText();
    if (text != FSavedType) {
        if (!FLoading)
            FChanged = true;
        emptyGrids();
        FSavedType = text;
        if (txtName->text().isEmpty() && !text.isEmpty()) {
            // Upper and lower case count as equal, because Windows file names do not tell them
            // apart.
            auto used = [this](const QString &name) {
                for (int i = 0; i < tabReport->count(); ++i)
                    if (tabReport->tabText(i).compare(name, Qt::CaseInsensitive) == 0)
                        return true;
                return false;
            };
            QString name = text;
            // Tries the type's own label first, then adds 1, 2 and so on until no tab has the
            // name.
            for (int n = 1; used(name); ++n)
                name = text + QString::number(n);
            txtName->setText(name);
        }
    }
    // A definition of type riObject has no choice between separate files and sheets.
    rdoOutputType->setEnabled(selectedType() != riObject);
    UpdateActions();
}

// Stops at the first fault found, in the order type, name, body position, body count, then the
// grids row by row.
bool TfrmXLSSetup::CheckDefinition()
{
    // Returns false so that each check can show its message, set the focus and leave in one
    // statement.
    auto refuse = [](QWidget *Control, const QString &Text) {
        ShowMessageBox(Text, MB_ICONWARNING);
        Control->setFocus();
        return false;
    };
    if (selectedType() < 0)
        return refuse(cmbDataType, QStringLiteral("定義タイプを入力して下さい。"));
    if (txtName->text().trimmed().isEmpty())
        return refuse(txtName, QStringLiteral("Excel定義名を入力して下さい。"));
    if (cellNumber(txtBodyTop->text()) < 1)
        return refuse(txtBodyTop, QStringLiteral("行の指定が無効です。"));
    if (cellNumber(txtBodyCount->text()) < 1)
        return refuse(txtBodyCount, QStringLiteral("行の指定が無効です。"));
    for (const TGridSet &set : std::as_const(FGrids)) {
        TktStringGrid *grid = set.Grid;
        for (int r = 1; r < grid->RowCount(); ++r) {
            // A row without an item is not a placement. SaveDefinition skips it in the same way,
            // so numbers left in such a row are neither checked nor saved.
            if (grid->Cells(2, r).isEmpty())
                continue;
            if (cellNumber(grid->Cells(0, r)) < 1) {
                grid->FocusCell(0, r);
                return refuse(grid, QStringLiteral("行の指定が無効です。"));
            }
            if (cellNumber(grid->Cells(1, r)) < 1) {
                grid->FocusCell(1, r);
                return refuse(grid, QStringLiteral("桁の指定が無効です。"));
            }
        }
    }
    return true;
}

// CheckDefinition comes first, so below it the type is not -1 and the numbers are at least 1.
bool TfrmXLSSetup::SaveDefinition()
{
    if (!CheckDefinition())
        return false;
    const QString name = txtName->text().trimmed();
    const QString file = ReportDefinitionFile(name);
    // Another definition of that name is replaced only when the user says so.
    if (name.compare(FSavedName.trimmed(), Qt::CaseInsensitive) != 0 && QFileInfo::exists(file)
        && ShowMessageBox(name + QStringLiteral(" はすでに存在します。\r\n上書きしますか？"),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
               != IDYES) {
        txtName->setFocus();
        return false;
    }
    TReportDefinition def;
    def.XlsFile = txtXlsFile->text();
    def.BodyTop = cellNumber(txtBodyTop->text());
    def.BodyCount = cellNumber(txtBodyCount->text());
    // An index of -1, no button chosen, is stored as 0, the separate files.
    def.OutputType = qMax(0, rdoOutputType->ItemIndex());
    def.Type = selectedType();
    QList<TReportPlacement> *areas[] = {&def.Header, &def.Body1, &def.Body2};
    for (int g = 0; g < 3; ++g) {
        TktStringGrid *grid = FGrids[g].Grid;
        for (int r = 1; r < grid->RowCount(); ++r)
            if (!grid->Cells(2, r).isEmpty())
                areas[g]->append({FindReportItem(grid->Cells(2, r), 0), cellNumber(grid->Cells(0, r)),
                                  cellNumber(grid->Cells(1, r))});
    }
    // The new file is written before an earlier one is removed, so an exception here leaves the
    // earlier file in place.
    SaveReportDefinition(file, def);
    if (name != FSavedName.trimmed()) {
        if (!FSavedName.trimmed().isEmpty() && ReportDefinitionFile(FSavedName) != file)
            QFile::remove(ReportDefinitionFile(FSavedName));
        // The next save compares with this name, so it must follow the file just written.
        FSavedName = name;
    }
    FChanged = false;
    UpdateActions();
    return true;
}

// After saving, the tabs are read again, so a new or renamed definition takes its place in name
// order and the first tab is shown. After a refusal the edits stay as they are.
void TfrmXLSSetup::actOkExecute()
{
    if (SaveDefinition())
        ListDefinitions();
}

void TfrmXLSSetup::actAddExecute()
{
    {
        FLoading = true;
        const auto done = qScopeGuard([this] { FLoading = false; });
        // The empty text is what tells LoadDefinition that this tab is new.
        tabReport->setCurrentIndex(tabReport->addTab(QString()));
    }
    LoadDefinition();
    // Has to follow LoadDefinition, which clears the flag on its way out. Setting it enables
    // saving and undoing and disables adding, so a second unnamed tab cannot be added before this
    // one is settled.
    FChanged = true;
    UpdateActions();
}

void TfrmXLSSetup::actDeleteExecute()
{
    const int tab = tabReport->currentIndex();
    if (tab < 0)
        return;
    if (ShowMessageBox(QStringLiteral("このExcel定義を削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    // The tab's text is the file's base name, not the possibly edited txtName.
    QFile::remove(ReportDefinitionFile(tabReport->tabText(tab)));
    ListDefinitions();
}

// Undoes by reading the folder again: an added tab that was not saved disappears, and the first
// tab is shown.
void TfrmXLSSetup::actRefreshExecute()
{
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        ListDefinitions();
}

// No lets the change go on, and loading the next definition overwrites the edits. Cancel keeps the
// tab.
bool TfrmXLSSetup::tabReportChanging()
{
    if (!FChanged)
        return true;
    switch (ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDNO:
        return true;
    case IDYES:
        if (SaveDefinition())
            ListDefinitions();
        // False even after a successful save: ListDefinitions has rebuilt the tabs, so the index
        // the user clicked may now belong to another definition.
        return false;
    default:
        return false;
    }
}

// Accepting, rejecting and closing the window all pass through here. Returning without
// QDialog::done keeps the dialog open, as happens on cancel or when saving is refused. With
// unsaved changes the result becomes 1 after saving and 2 after discarding.
void TfrmXLSSetup::done(int Result)
{
    // Comes before FChanged is read, so that a change it brings about is still asked about.
    ExitActiveControl();
    if (FChanged) {
        switch (ShowMessageBox(QStringLiteral("情報が変更されています。保存しますか？"),
                               MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            if (!SaveDefinition())
                return;
            Result = 1;
            break;
        case IDNO:
            Result = 2;
            break;
        default:
            return;
        }
    }
    QDialog::done(Result);
}

// Ctrl+PageUp and Ctrl+PageDown step through the tabs and stop at both ends. The key is used up
// there too and does not reach QDialog.
void TfrmXLSSetup::keyPressEvent(QKeyEvent *Event)
{
    if (Event->modifiers() & Qt::ControlModifier
        && (Event->key() == Qt::Key_PageUp || Event->key() == Qt::Key_PageDown)) {
        // The focus leaves the edited control before the tab changes, so its own focus-out
        // handling comes before the question about unsaved changes.
        tabReport->setFocus();
        const int step = Event->key() == Qt::Key_PageUp ? -1 : 1;
        const int next = tabReport->currentIndex() + step;
        if (next >= 0 && next < tabReport->count())
            tabReport->setCurrentIndex(next);
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrmXLSSetup::btnXLSFileClick()
{
    const QString folder = DataDir + ktdir::XlsDef;
    // The dialog opens at the present template, or in the definitions folder when none is set.
    const QString start = txtXlsFile->text().isEmpty() ? folder : txtXlsFile->text();
    const QString name = QFileDialog::getOpenFileName(
        this, QStringLiteral("フォームファイルの選択"), start,
        QtFileFilter(ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")));
    // The name is empty when the user cancels; the present template then stays.
    if (!name.isEmpty()) {
        txtXlsFile->setText(name);
        // setText does not emit textEdited, so the change has to be marked here.
        changed();
    }
}
