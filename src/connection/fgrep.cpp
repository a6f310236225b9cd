// The text-search dialog and the rule by which a definition matches its word.
#include "connection/fgrep.h"

#include "core/ktmsg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 21100;

// A caption's index becomes its button's id, and so the Mode that ShowWindow hands back. The order
// must therefore stay that of TGrepScope: the third caption has index 2, which is gsNodeAgain. A
// caption inserted in the middle would shift the meaning of those after it.
constexpr const char *kScopeCaptions[] = {
    "現在選択中のオブジェクト",
    "現在一覧表示されているオブジェクト",
    "現在選択中のスキーマ、タイプで再検索したオブジェクト",
    "全てのオブジェクト",
};

} // namespace

TfrmGrep::TfrmGrep(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmGrep"));
    setWindowTitle(QStringLiteral("GREP"));
    setProperty("HelpContext", HelpContext);
    setModal(true);

    auto *label = new QLabel(QStringLiteral("検索文字列"), this);
    label->setObjectName(QStringLiteral("lblGrepWord"));
    txtGrepWord = new QLineEdit(this);
    txtGrepWord->setObjectName(QStringLiteral("txtGrepWord"));
    label->setBuddy(txtGrepWord);

    rdoObject = new QGroupBox(QStringLiteral(" 対象オブジェクト "), this);
    rdoObject->setObjectName(QStringLiteral("rdoObject"));
    rdoObjectButtons = new QButtonGroup(rdoObject);
    auto *scopes = new QVBoxLayout(rdoObject);
    for (int i = 0; i < int(std::size(kScopeCaptions)); ++i) {
        auto *button = new QRadioButton(QString::fromUtf8(kScopeCaptions[i]), rdoObject);
        button->setObjectName(QStringLiteral("rdoObject%1").arg(i));
        // The id is given explicitly because ItemIndex returns it as the scope. Left to itself,
        // QButtonGroup would hand out negative ids.
        rdoObjectButtons->addButton(button, i);
        scopes->addWidget(button);
    }

    chkCharCase = new QCheckBox(QStringLiteral("大文字小文字を区別する"), this);
    chkCharCase->setObjectName(QStringLiteral("chkCharCase"));

    btnOK = new QPushButton(QStringLiteral("開始"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *word = new QHBoxLayout;
    word->addWidget(label);
    word->addWidget(txtGrepWord, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(word);
    layout->addWidget(rdoObject);
    layout->addWidget(chkCharCase);
    layout->addLayout(buttons);
    // One scope is checked from the start, so that ItemIndex does not yield -1, the checkedId of a
    // group with nothing checked.
    SetItemIndex(gsSelected);
}

int TfrmGrep::ItemIndex() const
{
    return rdoObjectButtons->checkedId();
}

// An index without a button changes nothing. A Mode of 7 passed to ShowWindow thus leaves
// gsSelected, the constructor's choice, checked.
void TfrmGrep::SetItemIndex(int Index)
{
    if (QAbstractButton *button = rdoObjectButtons->button(Index))
        button->setChecked(true);
}

// Trimming serves the test alone: blanks around a real word are kept and become part of what is
// searched for.
void TfrmGrep::btnOKClick()
{
    if (txtGrepWord->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("検索する文字列を指定して下さい。"), MB_ICONWARNING);
        txtGrepWord->setFocus();
        return;
    }
    accept();
}

// The three references are written after acceptance and not before, so a cancelled dialog leaves
// the caller's values as they were. The incoming CharCase is not read.
bool TfrmGrep::ShowWindow(QString &GrepWord, int &Mode, bool &CharCase)
{
    TfrmGrep dialog;
    dialog.txtGrepWord->setText(GrepWord);
    dialog.SetItemIndex(Mode);
    dialog.chkCharCase->setChecked(false);
    // The size has to be settled before centring, since the position is worked out from the
    // frame's geometry.
    dialog.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = dialog.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        dialog.move(r.topLeft());
    }
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    GrepWord = dialog.txtGrepWord->text();
    Mode = dialog.ItemIndex();
    CharCase = dialog.chkCharCase->isChecked();
    return true;
}

// An empty word is refused first because QString::contains finds an empty string in any text.
// Without case, both sides are raised to upper case: "emp" becomes "EMP" and is found in
// "Employee", which becomes "EMPLOYEE".
bool GrepMatch(const QString &Text, const QString &Word, bool CaseSensitive)
{
    if (Word.isEmpty())
        return false;
    if (CaseSensitive)
        return Text.contains(Word);
    return Text.toUpper().contains(Word.toUpper());
}
