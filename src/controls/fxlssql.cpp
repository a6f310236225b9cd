// The spreadsheet options dialog of a result grid.
#include "controls/fxlssql.h"

#include "controls/ktstdctl.h"
#include "controls/ktradiogroup.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/xlsxwriter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The columns the start column box offers: A to IV.
constexpr int ColumnCount = 256;
// The highest start row as the user types it, counted from 1; btnOkClick stores it less one, so at
// most 65535. The message shown there spells out the same limit and has to change with it.
constexpr int MaxStartRow = 65536;

// Takes off every slash and backslash at the end, not just one: "C:\out\\" becomes "C:\out", and a
// name made only of slashes becomes empty.
QString withoutTrailingSlash(QString Name)
{
    while (Name.endsWith(u'/') || Name.endsWith(u'\\'))
        Name.chop(1);
    return Name;
}

// Caption and pattern pairs separated by "|". AskOutputFileName is given this form as it is, while
// QFileDialog needs it converted by QtFileFilter first.
QString spreadsheetFilter()
{
    return ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*");
}

} // namespace

QString TfrmXlsSQL::ColumnName(int index)
{
    return XlsxColumnName(index);
}

QString TfrmXlsSQL::WithExcelExt(const QString &FileName)
{
    // Only what follows the last dot counts: "a.b.xls" stays as it is, while "data.csv" gets
    // ExcelExt added after ".csv". No dot is put in between, so the option has to bring its own.
    const QString ext = QFileInfo(FileName).suffix().trimmed().toUpper();
    if (ext == QLatin1String("XLSX") || ext == QLatin1String("XLS"))
        return FileName;
    return FileName + Option.ExcelExt;
}

// Builds the controls, fills them from Option, and only then connects the buttons. The output name
// has no stored counterpart, so txtSaveFile is not filled here.
TfrmXlsSQL::TfrmXlsSQL(QWidget *AOwner)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmXlsSQL"));
    setWindowTitle(QStringLiteral("EXCEL出力(SQL結果)"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    // The captions hold Japanese text in plain char literals, hence fromUtf8; the object names are
    // ASCII.
    auto label = [](const char *Name, const char *Caption, QWidget *Parent) {
        auto *l = new QLabel(QString::fromUtf8(Caption), Parent);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    auto browse = [this](const char *Name) {
        auto *b = new QPushButton(QStringLiteral("..."), this);
        b->setObjectName(QLatin1String(Name));
        return b;
    };
    lblSaveFile = label("lblSaveFile", "保存ファイル名", this);
    txtSaveFile = new TktStrEdit(this);
    txtSaveFile->setObjectName(QStringLiteral("txtSaveFile"));
    btnSaveFile = browse("btnSaveFile");
    lblSheet = label("lblSheet", "シート名", this);
    txtSheet = new TktStrEdit(this);
    txtSheet->setObjectName(QStringLiteral("txtSheet"));
    lblFormFile = label("lblFormFile", "フォームファイル", this);
    txtFormFile = new TktStrEdit(this);
    txtFormFile->setObjectName(QStringLiteral("txtFormFile"));
    btnFormFile = browse("btnFormFile");
    rdoExcel = new TktRadioGroup(QStringLiteral("rdoExcel"), QStringLiteral("出力方向"),
                                 {QStringLiteral("縦方向"), QStringLiteral("横方向")}, 2, this);
    grpHomePosition = new QGroupBox(QStringLiteral("開始位置"), this);
    grpHomePosition->setObjectName(QStringLiteral("grpHomePosition"));
    lblColumn = label("lblColumn", "桁", grpHomePosition);
    cmbColumn = new TktComboBox(grpHomePosition);
    cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
    cmbColumn->setEditable(false);
    // Items are added in column order, so an item's index is the 0-based column itself (0 is A,
    // 255 is IV) and can be stored in ExcelLeft without conversion.
    for (int i = 0; i < ColumnCount; ++i)
        cmbColumn->addItem(ColumnName(i));
    lblRow = label("lblRow", "行", grpHomePosition);
    txtRow = new TktNumEdit(grpHomePosition);
    txtRow->setObjectName(QStringLiteral("txtRow"));
    auto *home = new QHBoxLayout(grpHomePosition);
    home->addWidget(lblColumn);
    home->addWidget(cmbColumn);
    home->addWidget(lblRow);
    home->addWidget(txtRow);
    chkRefresh = new TktCheckBox(QStringLiteral("最新のデータを読み直してから出力する"), this);
    chkRefresh->setObjectName(QStringLiteral("chkRefresh"));
    // The order of these captions carries meaning: the chosen index is cast to and from
    // TTitleMode, so a caption moved or inserted here must match that enum.
    rdoExcelTitle = new TktRadioGroup(QStringLiteral("rdoExcelTitle"), QStringLiteral(" 列タイトル出力 "),
                                      {QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"),
                                       QStringLiteral("出力しない")},
                                      3, this);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *form = new QGridLayout;
    form->addWidget(lblSaveFile, 0, 0);
    form->addWidget(txtSaveFile, 0, 1);
    form->addWidget(btnSaveFile, 0, 2);
    form->addWidget(lblSheet, 1, 0);
    form->addWidget(txtSheet, 1, 1);
    form->addWidget(lblFormFile, 2, 0);
    form->addWidget(txtFormFile, 2, 1);
    form->addWidget(btnFormFile, 2, 2);
    auto *groups = new QHBoxLayout;
    groups->addWidget(rdoExcel);
    groups->addWidget(grpHomePosition);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addWidget(chkRefresh);
    layout->addWidget(rdoExcelTitle);
    layout->addLayout(buttons);

    txtSheet->setText(Option.ExcelSheet);
    txtFormFile->setText(Option.ExcelForm);
    rdoExcel->SetItemIndex(Option.ExcelMode);
    rdoExcelTitle->SetItemIndex(static_cast<int>(Option.ExcelTitle));
    chkRefresh->setChecked(Option.ExcelRefresh);
    // The option counts rows from 0 and the field from 1: a stored 0 is shown as 1, and btnOkClick
    // subtracts it again.
    txtRow->SetValueInt(Option.ExcelTop + 1);
    // An index outside the list would leave the box with no selection, and btnOkClick would then
    // store -1. A stored 300 selects 255 (IV), a negative one selects A.
    cmbColumn->setCurrentIndex(qBound(0, Option.ExcelLeft, ColumnCount - 1));

    // Enter starts the output from any field, as the default button "開始".
    txtSaveFile->WantReturns = false;
    txtSheet->WantReturns = false;
    txtFormFile->WantReturns = false;
    cmbColumn->WantReturns = false;
    txtRow->WantReturns = false;
    chkRefresh->WantReturns = false;

    connect(btnSaveFile, &QPushButton::clicked, this, &TfrmXlsSQL::btnSaveFileClick);
    connect(btnFormFile, &QPushButton::clicked, this, &TfrmXlsSQL::btnFormFileClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmXlsSQL::btnOkClick);
    // Leaves Option untouched. Closing with Escape goes through QDialog's reject and gives 0
    // rather than 2, so only a result of 1 means the output was confirmed.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

// The slashes are removed from the field even if the file dialog is then cancelled; otherwise a
// cancel, seen as an empty name, keeps the text. The extension is completed here and not in
// btnOkClick, so a name typed by hand is used as typed.
void TfrmXlsSQL::btnSaveFileClick()
{
    txtSaveFile->setText(withoutTrailingSlash(txtSaveFile->text()));
    const QString name = AskOutputFileName(this, txtSaveFile->text(), spreadsheetFilter());
    if (!name.isEmpty())
        txtSaveFile->setText(WithExcelExt(name));
}

// Works like btnSaveFileClick, but the template is an existing file to be opened, so its name is
// taken exactly as picked, with no extension added.
void TfrmXlsSQL::btnFormFileClick()
{
    txtFormFile->setText(withoutTrailingSlash(txtFormFile->text()));
    const QString name =
        QFileDialog::getOpenFileName(this, QString(), txtFormFile->text(), QtFileFilter(spreadsheetFilter()));
    if (!name.isEmpty())
        txtFormFile->setText(name);
}

// All checks come before the first write to Option, so a refused entry leaves the stored choices
// as they were and the dialog open. An empty template or output name passes without a check. The
// output name is not stored in Option; it stays in txtSaveFile.
void TfrmXlsSQL::btnOkClick()
{
    const int row = txtRow->ValueInt();
    if (row < 1 || row > MaxStartRow) {
        ShowMessageBox(QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。"), MB_ICONWARNING);
        txtRow->setFocus();
        return;
    }
    const QString form = txtFormFile->text();
    if (!form.isEmpty() && !QFileInfo::exists(form)) {
        ShowMessageBox(form + QStringLiteral(" が存在しません。"), MB_ICONWARNING);
        txtFormFile->setFocus();
        return;
    }
    const QString file = txtSaveFile->text();
    // The second button, No, is the default, so pressing Enter does not overwrite the file. Any
    // answer but Yes returns to the dialog with nothing stored.
    if (!file.isEmpty() && QFileInfo::exists(file)
        && ShowMessageBox(file + QStringLiteral(" はすでに存在します。\r\n上書きしますか？"),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
            != IDYES)
        return;
    Option.ExcelSheet = txtSheet->text();
    Option.ExcelForm = form;
    // A radio group with nothing chosen, if it reports a negative index, is stored as its first
    // choice; the same holds for the titles below.
    Option.ExcelMode = qMax(0, rdoExcel->ItemIndex());
    Option.ExcelTitle = static_cast<TTitleMode>(qMax(0, rdoExcelTitle->ItemIndex()));
    Option.ExcelRefresh = chkRefresh->isChecked();
    Option.ExcelTop = row - 1;
    Option.ExcelLeft = cmbColumn->currentIndex();
    done(1);
}
