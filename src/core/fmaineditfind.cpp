// The find and replace dialogs of the frame window.
#include "core/fmaineditfind.h"

#include "core/fmain.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the find and replace dialogs from one class and turns their buttons into requests to the
// frame. A click first records which button it was, then emits Find or Replace; the frame's
// connected handlers read that record, the texts and the match-case box back through the getters.
// The fields are created by the first call that needs them, and until then the getters answer with
// empty values. Activation events register the dialog as the application's dialog and take it off
// again.
TktFindDialog::TktFindDialog(bool Replace, QWidget *parent)
    : QDialog(parent), FReplaceKind(Replace)
{
    setObjectName(Replace ? QStringLiteral("dlgReplace") : QStringLiteral("dlgFind"));
    setWindowTitle(Replace ? QStringLiteral("置換") : QStringLiteral("検索"));
    // A modal dialog would make TfrmMain::EditFocus return the dialog's own focused field instead
    // of the control in the frame.
    setModal(false);
}

void TktFindDialog::build()
{
    // FFindEdit doubles as the "already built" mark, so repeated calls from the setters, Execute
    // and showEvent cost nothing and keep the typed texts.
    if (FFindEdit)
        return;
    auto *fields = new QGridLayout;
    FFindEdit = new QLineEdit;
    FFindEdit->setObjectName(QStringLiteral("edtFindText"));
    auto *findLabel = new QLabel(QStringLiteral("検索する文字列(&N):"));
    findLabel->setBuddy(FFindEdit);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(FFindEdit, 0, 1);
    if (FReplaceKind) {
        FReplaceEdit = new QLineEdit;
        FReplaceEdit->setObjectName(QStringLiteral("edtReplaceText"));
        auto *replaceLabel = new QLabel(QStringLiteral("置換後の文字列(&P):"));
        replaceLabel->setBuddy(FReplaceEdit);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(FReplaceEdit, 1, 1);
    }
    FMatchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"));
    FMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    // Row 2 in both kinds; in the find dialog row 1 simply stays empty.
    fields->addWidget(FMatchCase, 2, 0, 1, 2);
    if (FReplaceKind) {
        // Shown as the dialog has it; replacing always searches downward.
        auto *direction = new QGroupBox(QStringLiteral("方向"));
        direction->setObjectName(QStringLiteral("grpDirection"));
        auto *up = new QRadioButton(QStringLiteral("上へ(&U)"));
        up->setObjectName(QStringLiteral("rbtUp"));
        auto *down = new QRadioButton(QStringLiteral("下へ(&D)"));
        down->setObjectName(QStringLiteral("rbtDown"));
        down->setChecked(true);
        // Making this the group box's layout gives both radio buttons the same parent, which makes
        // them exclude each other.
        auto *dirLayout = new QHBoxLayout(direction);
        dirLayout->addWidget(up);
        dirLayout->addWidget(down);
        fields->addWidget(direction, 3, 0, 1, 2);
    }

    auto *buttons = new QVBoxLayout;
    FFindNext = new QPushButton(QStringLiteral("次を検索(&F)"));
    FFindNext->setObjectName(QStringLiteral("btnFindNext"));
    FFindNext->setDefault(true);
    buttons->addWidget(FFindNext);
    connect(FFindNext, &QPushButton::clicked, this, [this] {
        // The flags are set before the signal, because the frame's handlers read them while it is
        // being emitted.
        FFindNextRequested = true;
        FReplaceAll = false;
        emit Find();
    });
    if (FReplaceKind) {
        FReplace = new QPushButton(QStringLiteral("置換して次に(&R)"));
        FReplace->setObjectName(QStringLiteral("btnReplace"));
        FReplaceAllButton = new QPushButton(QStringLiteral("すべて置換(&A)"));
        FReplaceAllButton->setObjectName(QStringLiteral("btnReplaceAll"));
        buttons->addWidget(FReplace);
        buttons->addWidget(FReplaceAllButton);
        connect(FReplace, &QPushButton::clicked, this, [this] {
            FFindNextRequested = false;
            FReplaceAll = false;
            emit this->Replace();
        });
        connect(FReplaceAllButton, &QPushButton::clicked, this, [this] {
            FFindNextRequested = false;
            FReplaceAll = true;
            emit this->Replace();
        });
    }
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    buttons->addWidget(cancel);
    buttons->addStretch();

    // The widgets above were created without a parent; setting the layout on the dialog hands them
    // over to it.
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
}

// Covers a dialog shown without Execute: the fields must exist before the base class handles the
// show.
void TktFindDialog::showEvent(QShowEvent *e)
{
    build();
    QDialog::showEvent(e);
}

QString TktFindDialog::FindText() const
{
    return FFindEdit ? FFindEdit->text() : QString();
}

void TktFindDialog::SetFindText(const QString &Text)
{
    build();
    FFindEdit->setText(Text);
}

QString TktFindDialog::ReplaceText() const
{
    return FReplaceEdit ? FReplaceEdit->text() : QString();
}

// The find dialog has no replacement field, so the text is dropped there.
void TktFindDialog::SetReplaceText(const QString &Text)
{
    build();
    if (FReplaceEdit)
        FReplaceEdit->setText(Text);
}

bool TktFindDialog::MatchCase() const
{
    return FMatchCase && FMatchCase->isChecked();
}

void TktFindDialog::SetMatchCase(bool Value)
{
    build();
    FMatchCase->setChecked(Value);
}

void TktFindDialog::Execute()
{
    build();
    show();
    // Needed when the dialog is already open behind another window, where show() changes nothing.
    raise();
    activateWindow();
    FFindEdit->setFocus();
    FFindEdit->selectAll();
}

bool TktFindDialog::event(QEvent *e)
{
    // The dialog that is up holds the frame's shortcut keys back while it is active.
    if (e->type() == QEvent::WindowActivate)
        SetApplicationDialogHandle(this);
    else if ((e->type() == QEvent::WindowDeactivate || e->type() == QEvent::Hide)
             && ApplicationDialogHandle() == this)
        SetApplicationDialogHandle(nullptr);
    return QDialog::event(e);
}
