// The schema filter dialog.
#include "connection/fproject.h"

#include "connection/objtree.h"
#include "core/ktmsg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Lets the user choose which schemas the object tree shows for one database, and stores that
// choice. ShowWindow loads the stored names, the constructor turns each offered schema into a
// checkable row, and TickedSchemas reads the rows back after OK. The check states are the only
// record of the choice while the dialog runs, so the stored list stays untouched until the dialog
// is accepted.
TfrmProject::TfrmProject(QWidget *Parent, const QStringList &Schemas, const QStringList &Ticked)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmProject"));
    setWindowTitle(QStringLiteral("表示スキーマ設定"));
    lblUserList = new QLabel(QStringLiteral("表示するスキーマ"), this);
    lblUserList->setObjectName(QStringLiteral("lblUserList"));
    chkUserList = new QListWidget(this);
    chkUserList->setObjectName(QStringLiteral("chkUserList"));
    lblUserList->setBuddy(chkUserList);
    for (const QString &schema : Schemas) {
        auto *item = new QListWidgetItem(schema, chkUserList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Stored names match without regard to case: a stored "SALES" ticks the row "sales", and
        // OK then stores the row's spelling. A stored name that is not offered gets no row and
        // drops out at the next OK.
        item->setCheckState(Ticked.contains(schema, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto *list = new QVBoxLayout;
    list->addWidget(lblUserList);
    list->addWidget(chkUserList, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);
    resize(320, 360);
}

QStringList TfrmProject::TickedSchemas() const
{
    QStringList ticked;
    for (int i = 0; i < chkUserList->count(); ++i)
        if (chkUserList->item(i)->checkState() == Qt::Checked)
            ticked << chkUserList->item(i)->text();
    return ticked;
}

void TfrmProject::btnOkClick()
{
    // The check comes before accept(), so exec() keeps running and ShowWindow cannot store an
    // empty list.
    if (TickedSchemas().isEmpty()) {
        ShowMessageBox(QStringLiteral("所属するスキーマを最低一つは選択して下さい。"), MB_ICONWARNING);
        chkUserList->setFocus();
        return;
    }
    accept();
}

bool TfrmProject::ShowWindow(QWidget *AOwner, const QString &Database, const QStringList &Schemas)
{
    TfrmProject dialog(AOwner ? AOwner->window() : nullptr, Schemas, LoadTreeSchemas(Database));
    // Half the dialog's size is taken off the screen's centre: with 1920x1040 available from 0,0
    // and a 320x360 dialog, (959,519) less (159,179) puts the corner at (800,340).
    if (const QScreen *screen = dialog.screen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SaveTreeSchemas(Database, dialog.TickedSchemas());
    return true;
}
