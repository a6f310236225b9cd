// The long-text dialog.
#include "controls/fmemo.h"

#include "controls/lineends.h"
#include "core/ktenv.h"
#include "core/ktreg.h"
#include "editor/ktmemo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString memoGeometryKey()
{
    return RegRoot + QStringLiteral("\\GUI\\COMMENT");
}

} // namespace

TfrmMemo::TfrmMemo(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMemo"));
    setWindowTitle(QStringLiteral("文字列の編集"));
    txtComment = new TktMemo(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    chkNull = new QCheckBox(QStringLiteral("NULL"), this);
    chkNull->setObjectName(QStringLiteral("chkNull"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(chkNull);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtComment, 1);
    layout->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TfrmMemo::Prepare(const QString &text, bool isNull, bool nullShow, bool readOnly)
{
    btnOk->setEnabled(!readOnly);
    ApplyControlSettings(txtComment);
    txtComment->OnChange = nullptr;
    txtComment->SetText(text);
    chkNull->setChecked(isNull);
    chkNull->setVisible(nullShow);
    // Typing a text means the value is no longer NULL.
    txtComment->OnChange = [this](TEditorCore *) { chkNull->setChecked(false); };
}

void TfrmMemo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    txtComment->setFocus();
    txtComment->SetSelIndex(0, txtComment->GetTextLen());
}

int TfrmMemo::ShowWindow(QString &AComment, bool &io_bNull, bool i_bNullShow, bool i_bReadOnly,
                         QWidget *parent)
{
    TfrmMemo dialog(parent);
    {
        TktRegistry reg;
        if (reg.OpenKeyReadOnly(memoGeometryKey())) {
            QRect r = dialog.geometry();
            const auto read = [&reg](const char *name, int current) {
                return reg.ValueExists(QLatin1String(name)) ? reg.ReadInteger(QLatin1String(name)) : current;
            };
            r = QRect(read("Left", r.left()), read("Top", r.top()), read("Width", r.width()),
                      read("Height", r.height()));
            dialog.setGeometry(r);
        }
    }
    dialog.Prepare(AComment, io_bNull, i_bNullShow, i_bReadOnly);
    const int result = dialog.exec();
    if (result == 1) {
        // The editor gives every line end as CR LF; the text goes back with its own.
        AComment = KeepLineEnds(AComment, dialog.txtComment->GetText());
        io_bNull = dialog.chkNull->isChecked();
    }
    TktRegistry reg;
    if (reg.OpenKey(memoGeometryKey(), true)) {
        const QRect r = dialog.geometry();
        reg.WriteInteger(QStringLiteral("Left"), r.left());
        reg.WriteInteger(QStringLiteral("Top"), r.top());
        reg.WriteInteger(QStringLiteral("Width"), r.width());
        reg.WriteInteger(QStringLiteral("Height"), r.height());
    }
    return result;
}
