// The long-text dialog.
#include "controls/fmemo.h"

#include "controls/lineends.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "editor/ktmemo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString memoGeometryKey()
{
    return RegRoot + QStringLiteral("\\GUI\\COMMENT");
}

} // namespace

QString LongLineNote(const TEditorCore &Editor)
{
    if (Editor.RowsWithinColumns())
        return QString();
    return QStringLiteral("この値には%1桁を超える行があり、この画面では行の途中までしか表示できないため、編集できません。")
        .arg(TEditorCore::MaxColumns);
}

void RefuseLongLines(TEditor &Editor)
{
    // Once per change that went too far: its undo changes the text again.
    static const char refusing[] = "tessalyRefusingLongLine";
    if (Editor.RowsWithinColumns() || Editor.property(refusing).toBool())
        return;
    Editor.setProperty(refusing, true);
    // After the change has ended: the editor is inside it now.
    QTimer::singleShot(0, &Editor, [editor = &Editor] {
        while (!editor->RowsWithinColumns() && editor->CanUndo())
            editor->Undo();
        editor->setProperty(refusing, false);
        ShowMessageBox(QStringLiteral("この変更で%1桁を超える行ができ、この画面では行の途中までしか表示できなくなるため、"
                                      "取り消しました。")
                           .arg(TEditorCore::MaxColumns),
                       MB_OK | MB_ICONWARNING);
    });
}

TfrmMemo::TfrmMemo(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMemo"));
    setWindowTitle(QStringLiteral("文字列の編集"));
    txtComment = new TktMemo(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    lblLongLine = new QLabel(this);
    lblLongLine->setObjectName(QStringLiteral("lblLongLine"));
    lblLongLine->setWordWrap(true);
    lblLongLine->setVisible(false);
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
    layout->addWidget(lblLongLine);
    layout->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TfrmMemo::Prepare(const QString &text, bool isNull, bool nullShow, bool readOnly)
{
    ApplyControlSettings(txtComment);
    txtComment->OnChange = nullptr;
    txtComment->SetReadOnly(false);
    txtComment->SetText(text);
    FLineEnds = TLineEndKeeper(text);
    // What the user typed past the part of a line shown would go where nobody saw it.
    const QString note = LongLineNote(*txtComment);
    lblLongLine->setText(note);
    lblLongLine->setVisible(!note.isEmpty());
    txtComment->SetReadOnly(!note.isEmpty());
    btnOk->setEnabled(!readOnly && note.isEmpty());
    chkNull->setChecked(isNull);
    chkNull->setVisible(nullShow);
    txtComment->OnChange = [this](TEditorCore *) {
        // Typing a text means the value is no longer NULL.
        chkNull->setChecked(false);
        if (FLineEnds.Following())
            FLineEnds.Follow(txtComment->GetText());
        RefuseLongLines(*txtComment);
    };
}

QString TfrmMemo::Text()
{
    return FLineEnds.Value(txtComment->GetText());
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
        AComment = dialog.Text();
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
