// The long-text dialog.
#include "controls/fmemo.h"

#include "controls/gridclip.h"
#include "controls/lineends.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "editor/ktmemo.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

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

QString HeldTextNote(const QString &Given, const QString &Held)
{
    if (Given == Held)
        return QString();
    qsizetype at = 0;
    while (at < Given.size() && at < Held.size() && Given[at] == Held[at])
        ++at;
    char32_t c = at < Given.size() ? Given[at].unicode() : 0;
    if (at + 1 < Given.size() && Given[at].isHighSurrogate() && Given[at + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(Given[at], Given[at + 1]);
    return QStringLiteral("この値の %1 文字目の文字（U+%2）はこの画面では扱えず、そこから先が変わってしまうため、編集できません。")
        .arg(at + 1)
        .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

bool RefuseLongLines(TEditor &Editor)
{
    // Once per change that went too far: its undo changes the text again.
    static const char refusing[] = "tessalyRefusingLongLine";
    if (Editor.property(refusing).toBool())
        return true;
    if (Editor.RowsWithinColumns())
        return false;
    Editor.setProperty(refusing, true);
    // After the change has ended: the editor is inside it now.
    QTimer::singleShot(0, &Editor, [editor = &Editor] {
        while (!editor->RowsWithinColumns() && editor->CanUndo())
            editor->Undo();
        // The change scrolled the view towards its far end: the text kept is shown from
        // the start of its lines as far as the caret allows, not left of the view.
        editor->SetTopCol(std::max(0, editor->Col() - editor->ColCount() + 1));
        editor->setProperty(refusing, false);
        ShowMessageBox(QStringLiteral("この変更で%1桁を超える行ができ、この画面では行の途中までしか表示できなくなるため、"
                                      "取り消しました。")
                           .arg(TEditorCore::MaxColumns),
                       MB_OK | MB_ICONWARNING);
    });
    return true;
}

void FollowSelections(TEditor &Editor, TLineEndKeeper &Keeper)
{
    auto selected = std::make_shared<std::pair<int, int>>(-1, -1);
    Editor.OnSelectionChange = [&Keeper, selected](TEditor *editor, bool isSelected) {
        if (!Keeper.Following())
            return;
        if (isSelected) {
            const int start = editor->SelStart();
            *selected = editor->SelectionMode() == smBox ? std::pair(-1, -1)
                                                         : std::pair(start, start + editor->SelLength());
            return;
        }
        // The edit commands clear the selection they replace right before the change, in
        // the same call; a selection cleared otherwise is gone before the next change.
        const auto [from, to] = std::exchange(*selected, std::pair(-1, -1));
        if (from < 0 || to <= from)
            return;
        Keeper.Replacing(from, to);
        QTimer::singleShot(0, editor, [&Keeper] { Keeper.Replacing(-1, -1); });
    };
    Editor.OnPaste = [&Keeper](TEditor *editor, const QString &text) {
        // A box or a search hit is replaced otherwise than a stream selection: the change
        // is then judged by the texts alone.
        if (editor->HitSelected() || (editor->Selected() && editor->SelectionMode() == smBox))
            return;
        const int start = editor->SelStart();
        Keeper.Pasting(editor->GetText(), start, start + editor->SelLength(), text);
        QTimer::singleShot(0, editor, [&Keeper] { Keeper.Replacing(-1, -1); });
    };
    Editor.OnCopyText = [&Keeper](TEditor *editor) {
        const int start = editor->SelStart();
        return Keeper.ValueOf(editor->GetText(), start, start + editor->SelLength());
    };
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
    // The user's own choice of the box outweighs what the texts were.
    connect(chkNull, &QCheckBox::clicked, this, [this] { FNullTexts.clear(); });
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
    QString note = LongLineNote(*txtComment);
    if (note.isEmpty())
        note = HeldTextNote(text, FLineEnds.Value(txtComment->GetText()));
    lblLongLine->setText(note);
    lblLongLine->setVisible(!note.isEmpty());
    txtComment->SetReadOnly(!note.isEmpty());
    btnOk->setEnabled(!readOnly && note.isEmpty());
    chkNull->setChecked(isNull);
    chkNull->setVisible(nullShow);
    const QString held = txtComment->GetText();
    FTextBefore = {qHash(held), held.size()};
    FNullTexts.clear();
    txtComment->OnChange = [this](TEditorCore *) { textChanged(); };
    FollowSelections(*txtComment, FLineEnds);
    // A copied NULL pasted over the whole text is the value NULL, as pasted into a cell.
    txtComment->OnPaste = [this, follow = txtComment->OnPaste](TEditor *editor, const QString &text) {
        follow(editor, text);
        const int length = editor->GetTextLen();
        const bool whole = length == 0 || (editor->Selected() && editor->SelLength() >= length);
        if (chkNull->isHidden() || !whole
            || ClipValue(QGuiApplication::clipboard()->mimeData()).Kind != TClipValue::TKind::Null)
            return;
        // An empty text stays as it is: no change follows to set the box.
        if (length == 0) {
            FNullTexts.append(FTextBefore);
            chkNull->setChecked(true);
        } else {
            FPastingNull = true;
        }
    };
}

void TfrmMemo::textChanged()
{
    const bool pastedNull = std::exchange(FPastingNull, false);
    const QString text = txtComment->GetText();
    if (FLineEnds.Following())
        FLineEnds.Follow(text);
    const TTextKey before = std::exchange(FTextBefore, {qHash(text), text.size()});
    // A change refused is taken back whole: the box stays as it was.
    if (RefuseLongLines(*txtComment))
        return;
    // Typing a text means the value is no longer NULL; coming back to the text it was
    // NULL with, it is NULL again.
    if (chkNull->isChecked() && !FNullTexts.contains(before))
        FNullTexts.append(before);
    if (pastedNull && !FNullTexts.contains(FTextBefore))
        FNullTexts.append(FTextBefore);
    chkNull->setChecked(FNullTexts.contains(FTextBefore));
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
