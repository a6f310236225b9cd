// The spreadsheet options dialog of a result grid.
#include "controls/fxlssql.h"

#include "controls/ktstdctl.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/xlsxwriter.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The columns the start column box offers: A to IV.
constexpr int ColumnCount = 256;
constexpr int MaxStartRow = 65536;

QGroupBox *radioGroup(QDialog *owner, const char *name, const QString &title,
                      const QStringList &items, QButtonGroup *&buttons)
{
    auto *box = new QGroupBox(title, owner);
    box->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    buttons = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], box);
        button->setObjectName(QStringLiteral("%1Item%2").arg(QLatin1String(name)).arg(i));
        buttons->addButton(button, i);
        layout->addWidget(button);
    }
    return box;
}

void checkItem(QButtonGroup *buttons, int index)
{
    if (QAbstractButton *button = buttons->button(index))
        button->setChecked(true);
    else if (QAbstractButton *first = buttons->button(0))
        first->setChecked(true);
}

} // namespace

QString TfrmXlsSQL::ColumnName(int index)
{
    return XlsxColumnName(index);
}

TfrmXlsSQL::TfrmXlsSQL(QWidget *AOwner)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmXlsSQL"));
    setWindowTitle(QStringLiteral("EXCEL出力(SQL結果)"));

    txtSaveFile = new TktStrEdit(this);
    txtSaveFile->setObjectName(QStringLiteral("txtSaveFile"));
    txtSheet = new TktStrEdit(this);
    txtSheet->setObjectName(QStringLiteral("txtSheet"));
    txtFormFile = new TktStrEdit(this);
    txtFormFile->setObjectName(QStringLiteral("txtFormFile"));
    txtRow = new TktNumEdit(this);
    txtRow->setObjectName(QStringLiteral("txtRow"));
    cmbColumn = new TktComboBox(this);
    cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
    cmbColumn->setEditable(false);
    for (int i = 0; i < ColumnCount; ++i)
        cmbColumn->addItem(ColumnName(i));
    chkRefresh = new TktCheckBox(QStringLiteral("最新のデータを読み直してから出力する"), this);
    chkRefresh->setObjectName(QStringLiteral("chkRefresh"));
    rdgMode = radioGroup(this, "rdgMode", QStringLiteral("出力方向"),
                         {QStringLiteral("1レコードを1行に出力"), QStringLiteral("1レコードを1列に出力")},
                         FModeButtons);
    rdgTitle = radioGroup(this, "rdgTitle", QStringLiteral("見出し"),
                          {QStringLiteral("列名"), QStringLiteral("コメント"), QStringLiteral("なし")},
                          FTitleButtons);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("出力ファイル"), txtSaveFile);
    form->addRow(QStringLiteral("シート名"), txtSheet);
    form->addRow(QStringLiteral("テンプレート"), txtFormFile);
    form->addRow(QStringLiteral("開始行"), txtRow);
    form->addRow(QStringLiteral("開始列"), cmbColumn);
    auto *groups = new QHBoxLayout;
    groups->addWidget(rdgMode);
    groups->addWidget(rdgTitle);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addWidget(chkRefresh);
    layout->addLayout(buttons);

    txtSheet->setText(Option.ExcelSheet);
    txtFormFile->setText(Option.ExcelForm);
    checkItem(FModeButtons, Option.ExcelMode);
    checkItem(FTitleButtons, static_cast<int>(Option.ExcelTitle));
    chkRefresh->setChecked(Option.ExcelRefresh);
    txtRow->SetValueInt(Option.ExcelTop + 1);
    cmbColumn->setCurrentIndex(qBound(0, Option.ExcelLeft, ColumnCount - 1));

    connect(btnOk, &QPushButton::clicked, this, &TfrmXlsSQL::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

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
    if (!file.isEmpty() && QFileInfo::exists(file)
        && ShowMessageBox(file + QStringLiteral(" はすでに存在します。\r\n上書きしますか？"),
                          MB_YESNO | MB_ICONQUESTION)
            != IDYES)
        return;
    Option.ExcelSheet = txtSheet->text();
    Option.ExcelForm = form;
    Option.ExcelMode = qMax(0, FModeButtons->checkedId());
    Option.ExcelTitle = static_cast<TTitleMode>(qMax(0, FTitleButtons->checkedId()));
    Option.ExcelRefresh = chkRefresh->isChecked();
    Option.ExcelTop = row - 1;
    Option.ExcelLeft = cmbColumn->currentIndex();
    done(1);
}
