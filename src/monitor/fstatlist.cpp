// The snapshot deletion dialog.
#include "monitor/fstatlist.h"

#include "core/fmain.h"
#include "core/ktimages.h"
#include "monitor/fperform.h"
#include "relations/fobjeditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Lets the user check saved snapshots by date and hands back the positions of the checked ones; it
// deletes nothing itself. ShowWindow turns the file names into dates, runs the dialog and collects
// the result through CheckedIndexes. The list keeps the order of the dates, so a position in it is
// also a position in the caller's names.
TfrmStatList::TfrmStatList(QWidget *Parent, const QStringList &Dates)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"frmStatList"_s);
    setWindowTitle(u"データベース統計履歴の削除"_s);
    if (frmMain && frmMain->imgMain)
        setWindowIcon(frmMain->imgMain->Icon(86));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"削除したい履歴にチェックを入れ、削除ボタンを押してください。"_s, this));
    lstLog = Named(new QListWidget(this), "lstLog");
    for (const QString &date : Dates) {
        auto *item = new QListWidgetItem(date, lstLog);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(lstLog, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *btnDelete = Named(new QPushButton(u"削除(&D)"_s, this), "btnDelete");
    auto *btnClose = Named(new QPushButton(u"閉じる(&X)"_s, this), "btnClose");
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnDelete, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 360);
}

// The positions come in ascending order: with the first and third of three dates checked the
// result is 0, 2.
QList<int> TfrmStatList::CheckedIndexes() const
{
    QList<int> checked;
    for (int i = 0; i < lstLog->count(); ++i)
        if (lstLog->item(i)->checkState() == Qt::Checked)
            checked << i;
    return checked;
}

bool TfrmStatList::ShowWindow(TfrmPerform *AOwner, const QStringList &S, QList<int> &Checked)
{
    QStringList dates;
    for (const QString &name : S)
        dates << AOwner->FileNameToDate(name);
    TfrmStatList dialog(frmMain ? static_cast<QWidget *>(frmMain) : static_cast<QWidget *>(AOwner), dates);
    // Closing the dialog without the delete button leaves Checked as the caller passed it.
    // Accepting with nothing checked returns true and an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Checked = dialog.CheckedIndexes();
    return true;
}
