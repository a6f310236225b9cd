// The field list dialog.
#include "controls/ffldlist.h"

#include "core/fmain.h"
#include "core/ktdbform.h"
#include "core/ktimages.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lets the user choose columns of one database table by moving their names between a list of
// chosen names and a list of available ones. ShowWindow builds the dialog, restores its size,
// reads the column names with FieldListStatement, has Fill split them over the two lists and runs
// the dialog modally. The list widgets themselves hold the state: buttons, double clicks and keys
// all end in moveNames, and Chosen reads the result back. The caller's FieldList changes only when
// the dialog is accepted with at least one chosen name.
QString geometryKey()
{
    return RegRoot + QStringLiteral("\\GUI\\FIELDLIST");
}

} // namespace

// The pieces are joined with single blanks, so none needs its own separator. Schema and table are
// compared as plain values with the catalog, so the caller must pass the names as stored there,
// without SQL quotes. System columns have attnum below 1 and dropped columns keep their catalog
// row, hence the two conditions on A. The order by attnum is the column order of the table, and
// Fill keeps it.
QString FieldListStatement(int DBVer)
{
    // Partitioned tables are tables too, and list nothing under 'r'.
    QStringList pieces{QStringLiteral("SELECT A.attname"),
                       QStringLiteral("FROM   pg_class            C"),
                       QStringLiteral("LEFT JOIN pg_namespace     N"),
                       QStringLiteral(" ON  C.relnamespace    =   N.oid"),
                       QStringLiteral("LEFT JOIN pg_attribute     A"),
                       QStringLiteral(" ON  C.oid             =   A.attrelid"),
                       QStringLiteral("WHERE  A.attisdropped  =   'false'"),
                       QStringLiteral("AND    C.relkind       IN  ("),
                       QStringLiteral("'r'"),
                       QStringLiteral(",'p'"),
                       QStringLiteral(",'v'"),
                       QStringLiteral(",'t'"),
                       QStringLiteral(",'f'")};
    // This relation kind is added inside the still open IN list, so it must come before the piece
    // with the closing parenthesis.
    if (ServerHas(TServerFeature::MaterializedViews, DBVer))
        pieces << QStringLiteral(",'m'");
    pieces << QStringLiteral(")") << QStringLiteral("AND    N.nspname       =   :SCHEMA")
           << QStringLiteral("AND    C.relname       =   :TBLNAME") << QStringLiteral("AND    A.attnum        >   0")
           << QStringLiteral("ORDER") << QStringLiteral("BY     A.attnum");
    return pieces.join(u' ');
}

// Builds the widgets without touching the database; qryField gets its connection and statement in
// ShowWindow. The icons are optional, since the main form or its image list may be null.
TfrmFieldList::TfrmFieldList(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFieldList"));
    setWindowTitle(QStringLiteral("項目一覧"));
    // tolInsDel is read when the lambda is called, not here, so the first call must come after the
    // tool bar has been created.
    const auto tool = [this](const char *name, const QString &hint, int image) {
        auto *b = new QToolButton(tolInsDel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        // A tool button without an icon shows its text, so the buttons stay readable when there is
        // no image list.
        b->setText(hint);
        if (frmMain && frmMain->imgMain)
            b->setIcon(frmMain->imgMain->Icon(image));
        tolInsDel->addWidget(b);
        return b;
    };

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *caption = new QLabel(QStringLiteral("表示する項目"), pnlTop);
    auto *topLayout = new QHBoxLayout(pnlTop);
    topLayout->setContentsMargins(4, 4, 4, 0);
    topLayout->addWidget(caption);

    pnlMiddle = new QWidget(this);
    pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
    pnlMiddle->setMinimumSize(200, 140);
    lblAll = new QLabel(QStringLiteral("選択可能な項目"), pnlMiddle);
    lblAll->setObjectName(QStringLiteral("lblAll"));
    lstSelect = new QListWidget(pnlMiddle);
    lstSelect->setObjectName(QStringLiteral("lstSelect"));
    lstAll = new QListWidget(pnlMiddle);
    lstAll->setObjectName(QStringLiteral("lstAll"));
    for (QListWidget *list : {lstSelect, lstAll}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->installEventFilter(this);
    }
    tolInsDel = new QToolBar(pnlMiddle);
    tolInsDel->setObjectName(QStringLiteral("tolInsDel"));
    tolInsDel->setOrientation(Qt::Vertical);
    tolInsDel->setIconSize(QSize(16, 16));
    btnInsAll = tool("btnInsAll", QStringLiteral("全て追加"), 31);
    btnIns = tool("btnIns", QStringLiteral("追加"), 32);
    btnDel = tool("btnDel", QStringLiteral("削除"), 33);
    btnDelAll = tool("btnDelAll", QStringLiteral("全て削除"), 34);
    tolInsDel->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tolInsDel->adjustSize();
    // A resize of the panel runs layoutMiddle, which uses the label, both lists and the tool bar,
    // so the filter goes in once all of them exist. The panel has no layout object of its own.
    pnlMiddle->installEventFilter(this);

    btnSelect = new QPushButton(QStringLiteral("選択(&S)"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnExit = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Push buttons in a dialog are auto-default, and Enter could then press one and close the
    // dialog while the user is still picking fields.
    for (QPushButton *b : {btnSelect, btnExit})
        b->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnSelect);
    bottom->addWidget(btnExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlTop);
    layout->addWidget(pnlMiddle, 1);
    layout->addLayout(bottom);
    resize(420, 360);

    qryField = new TDBQuery(this);
    qryField->setObjectName(QStringLiteral("qryField"));

    if (frmMain && frmMain->imgMain)
        setWindowIcon(frmMain->imgMain->Icon(12));

    connect(btnIns, &QToolButton::clicked, this, &TfrmFieldList::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmFieldList::btnDelClick);
    connect(btnInsAll, &QToolButton::clicked, this, &TfrmFieldList::btnInsAllClick);
    connect(btnDelAll, &QToolButton::clicked, this, &TfrmFieldList::btnDelAllClick);
    // The slots take no item: a double click moves whatever is selected in the list, the same as
    // the button does.
    connect(lstAll, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::btnInsClick);
    connect(lstSelect, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::btnDelClick);
    connect(btnSelect, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnExit, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

// Splits Columns over the two lists in the order of Columns, not of FieldList. Names in FieldList
// that match no column appear in neither list.
void TfrmFieldList::Fill(const QStringList &Columns, const QStringList &FieldList)
{
    lstSelect->clear();
    lstAll->clear();
    for (const QString &name : Columns) {
        // The list holds names as they are, or as SQL writes them.
        const bool wanted = FieldList.contains(name) || FieldList.contains(QuoteCatalogName(name));
        (wanted ? lstSelect : lstAll)->addItem(name);
    }
    // When every column is wanted, the dialog starts with nothing chosen instead. With columns id
    // and name and both in FieldList, lstAll is empty after the loop, so both names end up there
    // and lstSelect is cleared.
    if (lstAll->count() == 0) {
        lstSelect->clear();
        lstAll->addItems(Columns);
    }
}

// The names come in list order, which is the order of moving for those added by the user. They are
// the plain column names, even where the caller's FieldList held the form SQL writes.
QStringList TfrmFieldList::Chosen() const
{
    QStringList names;
    for (int i = 0; i < lstSelect->count(); ++i)
        names << lstSelect->item(i)->text();
    return names;
}

void TfrmFieldList::moveNames(QListWidget *from, QListWidget *to, bool all)
{
    // Taking a row shifts the later ones up, so the index advances only past a row that stays.
    // With A, B, C and the first two selected, A and B are both taken at row 0, then C is passed
    // and the loop ends at count 1.
    for (int i = 0; i < from->count();) {
        if (all || from->item(i)->isSelected()) {
            // takeItem hands the item over to the caller and addItem gives it to the other list,
            // so the same object moves and nothing is deleted. It is appended, not sorted back
            // into column order.
            QListWidgetItem *item = from->takeItem(i);
            item->setSelected(false);
            to->addItem(item);
        } else {
            ++i;
        }
    }
}

void TfrmFieldList::btnInsClick()
{
    moveNames(lstAll, lstSelect, false);
}

void TfrmFieldList::btnDelClick()
{
    moveNames(lstSelect, lstAll, false);
}

void TfrmFieldList::btnInsAllClick()
{
    moveNames(lstAll, lstSelect, true);
}

void TfrmFieldList::btnDelAllClick()
{
    moveNames(lstSelect, lstAll, true);
}

// The lists share the middle panel's width; the tool bar sits in its centre.
void TfrmFieldList::layoutMiddle()
{
    const int w = pnlMiddle->width();
    const int h = pnlMiddle->height();
    // Leaves 40 pixels between the lists for the tool bar: a width of 420 gives two lists of 190,
    // the right one starting at 230. The lower bound of 0 keeps a narrow panel from producing a
    // negative width.
    const int listWidth = std::max((w - 40) / 2, 0);
    const int top = lblAll->sizeHint().height() + 2;
    lstSelect->setGeometry(0, top, listWidth, std::max(h - top, 0));
    lstAll->setGeometry(w - listWidth, top, listWidth, std::max(h - top, 0));
    lblAll->move(lstAll->x() + 4, 0);
    lblAll->adjustSize();
    // The offsets are half of an assumed bar size of 24 by 96. At width 420 the bar starts at 198,
    // inside the gap from 190 to 230.
    tolInsDel->move(w / 2 - 12, h / 2 - 48);
}

// Resize events are passed on after the layout. The handled keys return true, so neither the list
// nor the dialog sees them again.
bool TfrmFieldList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlMiddle && event->type() == QEvent::Resize)
        layoutMiddle();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == lstAll && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            btnInsClick();
            return true;
        }
        if (watched == lstSelect && key == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFieldList::ShowWindow(TktDBForm *AOwner, const QString &Schema, const QString &TableName,
                               QStringList &FieldList)
{
    TfrmFieldList dialog(AOwner);
    dialog.setWindowTitle(
        QStringLiteral("項目一覧 - ")
        + RecParamCaption(MakeRecParam(AOwner->ConnectionParam(QStringLiteral("Server")),
                                       AOwner->ConnectionParam(QStringLiteral("Database")), Schema,
                                       AOwner->ConnectionParam(QStringLiteral("Port")),
                                       AOwner->ConnectionParam(QStringLiteral("User_Name")),
                                       AOwner->ConnectionParam(QStringLiteral("Password")), TableName),
                          4));
    const int captionHeight = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    dialog.move(AOwner->mapToGlobal(QPoint(captionHeight, 0)));

    // Read before the statement runs, so that a failing statement writes back what
    // was stored rather than the dialog's first size.
    {
        TktRegistry reg;
        if (reg.OpenKey(geometryKey(), false)) {
            // A minimized window comes back in its normal state.
            if (reg.GetInteger(QStringLiteral("WindowState"), 0) == 2)
                dialog.setWindowState(Qt::WindowMaximized);
            else
                dialog.resize(reg.GetInteger(QStringLiteral("Width"), dialog.width()),
                              reg.GetInteger(QStringLiteral("Height"), dialog.height()));
        }
    }
    // Declared after the dialog, so it runs while the dialog still exists, on a normal return as
    // well as when an exception leaves the function.
    const auto saveGeometry = qScopeGuard([&dialog] {
        TktRegistry reg;
        if (!reg.OpenKey(geometryKey(), true))
            return;
        const int state = StoredWindowState(dialog);
        reg.WriteInteger(QStringLiteral("WindowState"), state);
        // The size is written only for state 0, so the measurements of a maximized window do not
        // replace the stored normal ones.
        if (state == 0) {
            reg.WriteInteger(QStringLiteral("Width"), dialog.width());
            reg.WriteInteger(QStringLiteral("Height"), dialog.height());
        }
    });

    QStringList columns;
    TDBQuery *query = dialog.qryField;
    query->SetConnection(AOwner->MainConnection());
    query->SetSQL(FieldListStatement(AOwner->DBVer));
    query->ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
    query->ParamByName(QStringLiteral("TBLNAME")).SetAsString(TableName);
    query->Open();
    for (; !query->Eof(); query->Next())
        columns << query->Fields(0)->AsString();
    // The result is closed before the modal loop, so it is not held open while the user decides.
    query->Close();
    dialog.Fill(columns, FieldList);

    // Accepting with an empty list counts as no choice: FieldList stays as it was, just as after
    // closing.
    if (dialog.exec() == QDialog::Accepted && dialog.lstSelect->count() > 0)
        FieldList = dialog.Chosen();
}
