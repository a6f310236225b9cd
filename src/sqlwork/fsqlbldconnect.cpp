// The designer's join dialog.
#include "sqlwork/fsqlbldconnect.h"

#include "core/fmain.h"
#include "core/ktglobals.h"
#include "sqlwork/ktsqlbld.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Edits one join of the visual designer in a modal dialog. The constructor fills the controls from
// the join, a column box for each side and the comparison between them, and nothing is written
// back until Apply runs after an accepted close. Deleting also closes as accepted, but with the
// join pointer cleared, so Apply then does nothing. The outer-join state travels through two
// hidden check boxes. A caller must not use its join pointer after a true result, since the join
// may have been freed.
QComboBox *columnBox(QGroupBox *group, TktSQLBuildTable *box, const QString &column)
{
    group->setTitle(QStringLiteral(" ") + box->TableName() + QStringLiteral(" の列選択 "));
    auto *combo = new QComboBox(group);
    // The table's "*" entry is left out: a join compares two single columns.
    for (const QString &c : box->Columns())
        if (c != QStringLiteral("*"))
            combo->addItem(c);
    // findText gives -1 for a column the list lacks, which leaves the box with nothing chosen.
    combo->setCurrentIndex(combo->findText(column));
    (new QVBoxLayout(group))->addWidget(combo);
    return combo;
}

} // namespace

bool TfrmSQLBldConnect::ShowWindow(TktSQLBuildConnect *AConnect)
{
    TfrmSQLBldConnect form(AConnect, frmMain);
    const bool ok = form.exec() == QDialog::Accepted;
    // Runs after a deletion too, where Apply finds no join and returns.
    if (ok)
        form.Apply();
    return ok;
}

TfrmSQLBldConnect::TfrmSQLBldConnect(TktSQLBuildConnect *AConnect, QWidget *parent) : QDialog(parent), FConnect(AConnect)
{
    setObjectName(QStringLiteral("frmSQLBldConnect"));
    setWindowTitle(QStringLiteral("結合"));
    setProperty("HelpContext", 51100);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    grpTable1 = new QGroupBox(this);
    grpTable1->setObjectName(QStringLiteral("grpTable1"));
    cmbColumn1 = columnBox(grpTable1, AConnect->FromTable(), AConnect->FromColumn());
    cmbColumn1->setObjectName(QStringLiteral("cmbColumn1"));
    rdoConnectType = new QGroupBox(QStringLiteral(" 結合条件 "), this);
    rdoConnectType->setObjectName(QStringLiteral("rdoConnectType"));
    FTypeButtons = new QButtonGroup(this);
    auto *typeLayout = new QVBoxLayout(rdoConnectType);
    const QString captions[] = {QStringLiteral("＝"), QStringLiteral("＞"), QStringLiteral(">="),
                                QStringLiteral("＜"), QStringLiteral("<="), QStringLiteral("!=")};
    // A button's id is its position here and is cast to TktSQLBuildConnectType in Apply, so the
    // captions must stay in the order of the enum: id 2 is ">=".
    for (int i = 0; i < 6; ++i) {
        auto *radio = new QRadioButton(captions[i], rdoConnectType);
        FTypeButtons->addButton(radio, i);
        typeLayout->addWidget(radio);
    }
    FTypeButtons->button(AConnect->ConnectType())->setChecked(true);
    grpTable2 = new QGroupBox(this);
    grpTable2->setObjectName(QStringLiteral("grpTable2"));
    cmbColumn2 = columnBox(grpTable2, AConnect->ToTable(), AConnect->ToColumn());
    cmbColumn2->setObjectName(QStringLiteral("cmbColumn2"));
    row->addWidget(grpTable1);
    row->addWidget(rdoConnectType);
    row->addWidget(grpTable2);
    layout->addLayout(row);
    chkLeftFull = new QCheckBox(QStringLiteral("全行表示"), this);
    chkLeftFull->setObjectName(QStringLiteral("chkLeftFull"));
    chkRightFull = new QCheckBox(QStringLiteral("全行表示"), this);
    chkRightFull->setObjectName(QStringLiteral("chkRightFull"));
    // The boxes are hidden, yet they carry the join's outer state from here to Apply; without them
    // an OK would turn an outer join into an inner one.
    chkLeftFull->setChecked(AConnect->JoinType() == jtLeftOuter);
    chkRightFull->setChecked(AConnect->JoinType() == jtRightOuter);
    chkLeftFull->hide();
    chkRightFull->hide();
    // Each box clears the other when it goes on, so at most one is set; both off means an inner
    // join.
    connect(chkLeftFull, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkRightFull->setChecked(false);
    });
    connect(chkRightFull, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkLeftFull->setChecked(false);
    });
    auto *buttons = new QHBoxLayout;
    const auto make = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
    };
    buttons->addStretch();
    make(btnOk, "btnOk", QStringLiteral("OK"));
    make(btnDelete, "btnDelete", QStringLiteral("削除"));
    make(btnCancel, "btnCancel", QStringLiteral("キャンセル"));
    make(btnHelp, "btnHelp", QStringLiteral("ヘルプ"));
    btnOk->setDefault(true);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmSQLBldConnect::btnDeleteClick);
}

void TfrmSQLBldConnect::btnDeleteClick()
{
    delete FConnect;
    // Cleared before the dialog closes, because ShowWindow calls Apply on an accepted close and
    // would otherwise write to the freed join.
    FConnect = nullptr;
    accept();
}

void TfrmSQLBldConnect::Apply()
{
    if (!FConnect)
        return;
    FConnect->SetFromColumn(cmbColumn1->currentText());
    FConnect->SetToColumn(cmbColumn2->currentText());
    // checkedId is -1 when no button is checked; that becomes 0, the first comparison.
    FConnect->SetConnectType(TktSQLBuildConnectType(std::max(0, FTypeButtons->checkedId())));
    FConnect->SetJoinType(chkLeftFull->isChecked() ? jtLeftOuter : chkRightFull->isChecked() ? jtRightOuter : jtInner);
}
