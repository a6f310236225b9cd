// The history dialog.
#include "sqlwork/fsqllog.h"

#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktforms.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "editor/edtres.h"
#include "sqlwork/sqllog.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Read and written by ShowWindow alone: both ends must use the same key, or a saved size would not
// be found again.
QString geometryKey()
{
    return RegRoot + QStringLiteral("\\GUI\\SQLLOG");
}

// Holds the outcome of the last search on each list item, so that btnFindClick can colour a row
// again without a fresh answer from its file.
constexpr int kMarkedRole = Qt::UserRole + 1;
// A TColor keeps blue in its high byte, while a plain RGB value of 0xFF0000 would be red; that is
// why it goes through ColorToQColor before a brush is made of it.
constexpr TColor kMarkColor = 0xFF0000; // blue
constexpr int kButtonWidth = 78;
constexpr int kPreviewLines = 5;

// The bar takes ownership of the button through addWidget, so the returned pointer is only for
// connecting and sizing and must not be deleted by the caller.
QToolButton *textToolButton(QToolBar *bar, const char *name, const QString &caption)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

// Joins the time and the opening lines into one row. A file holding "SELECT *" and "FROM t" gives
// the time, four blanks and "SELECT * FROM t"; with fewer than five lines mid() simply returns
// what there is.
QString rowText(const QString &name)
{
    const QString path = SQLLogPath(name);
    try {
        const QStringList lines = LoadLinesFromFile(path);
        // The program's date and time formats, as every date it shows; the process locale
        // may be C, which spells a date in English.
        const QString time = QFileInfo(path).lastModified().toString(FormatSettings.ShortDateFormat + u' '
                                                                      + FormatSettings.LongTimeFormat);
        return time + QStringLiteral("    ") + lines.mid(0, kPreviewLines).join(u' ');
    } catch (const EFileError &) {
        return QString();
    }
}

} // namespace

// Builds the widgets and wires them, but leaves the list empty: ShowWindow calls FillList before
// the dialog runs.
TfrmSQLLog::TfrmSQLLog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint
                          | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSQLLog"));
    setWindowTitle(QStringLiteral("SQL 一覧"));

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    btnSelect = textToolButton(tolCmd, "btnSelect", QStringLiteral("選択(&S)"));
    btnExit = textToolButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"));
    auto *tolEdit = new QToolBar(tolCmd);
    tolEdit->setObjectName(QStringLiteral("tolEdit"));
    btnUp = textToolButton(tolEdit, "btnUp", QStringLiteral("上に移動"));
    btnDown = textToolButton(tolEdit, "btnDown", QStringLiteral("下に移動"));
    btnDel = textToolButton(tolEdit, "btnDel", QStringLiteral("削除"));
    tolEdit->addSeparator();
    btnFind = textToolButton(tolEdit, "btnFind", QStringLiteral("検索"));
    tolCmd->addWidget(tolEdit);
    txtFind = new QLineEdit(tolCmd);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tolCmd->addWidget(txtFind);
    // The bar's own buttons are wide, the sub-bar's as their captions; set before the
    // dialog takes its size from its contents, so that the find box is never pushed
    // behind the bar's overflow arrow.
    for (QToolButton *button : {btnSelect, btnExit})
        button->setMinimumWidth(kButtonWidth);

    lstSQL = new QListWidget(this);
    lstSQL->setObjectName(QStringLiteral("lstSQL"));
    // Several rows can be selected for deletion, while moving takes exactly one. The current row
    // is a separate notion from the selection, and it is the one that the preview and the result
    // use.
    lstSQL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSQL->setStyleSheet(QStringLiteral("QListWidget::item { padding-left: 2px; padding-top: 2px; }"));
    txtSQL = new TktMemo(this);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    ApplyControlSettings(txtSQL);
    txtSQL->SetReadOnly(true);
    splSQL = new QSplitter(Qt::Vertical, this);
    splSQL->setObjectName(QStringLiteral("splSQL"));
    splSQL->addWidget(lstSQL);
    splSQL->addWidget(txtSQL);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(splSQL, 1);

    connect(btnSelect, &QToolButton::clicked, this, &TfrmSQLLog::btnSelectClick);
    connect(btnExit, &QToolButton::clicked, this, &TfrmSQLLog::btnExitClick);
    connect(btnUp, &QToolButton::clicked, this, &TfrmSQLLog::btnUpClick);
    connect(btnDown, &QToolButton::clicked, this, &TfrmSQLLog::btnDownClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmSQLLog::btnDelClick);
    connect(btnFind, &QToolButton::clicked, this, &TfrmSQLLog::btnFindClick);
    connect(txtFind, &QLineEdit::returnPressed, this, &TfrmSQLLog::btnFindClick);
    // Fires for mouse, keyboard and programmatic changes alike, so the preview follows them all.
    // The handler reads the current row from the list itself, hence the dropped argument.
    connect(lstSQL, &QListWidget::currentRowChanged, this, [this] { lstSQLClick(); });
    connect(lstSQL, &QListWidget::itemDoubleClicked, this, [this] { btnSelectClick(); });
    // The find box takes what is typed in upper case unless names are kept as written.
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (txtFind->property("upperCase").toBool() && text != text.toUpper()) {
            // setText puts the cursor at the end, so its place is kept and restored; otherwise
            // typing in the middle of a word would jump. setText does not emit textEdited, so this
            // handler does not call itself.
            const int cursor = txtFind->cursorPosition();
            txtFind->setText(text.toUpper());
            txtFind->setCursorPosition(cursor);
        }
    });
    lstSQL->installEventFilter(this);
    txtFind->installEventFilter(this);
}

// An unreadable file still adds its empty row. Row numbers therefore equal indexes in SQLLogList,
// which deleting, moving, searching and the dialog's result all rely on.
void TfrmSQLLog::FillList()
{
    lstSQL->clear();
    for (const QString &name : std::as_const(SQLLogList))
        lstSQL->addItem(rowText(name));
}

int TfrmSQLLog::ItemIndex() const
{
    return lstSQL->currentRow();
}

bool TfrmSQLLog::eventFilter(QObject *watched, QEvent *event)
{
    // The option is read each time the box gains focus, so a changed setting takes effect without
    // building the dialog anew.
    if (watched == txtFind && event->type() == QEvent::FocusIn)
        txtFind->setProperty("upperCase", !Option.UseLowerName);
    if (watched == lstSQL && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSelectClick();
            // Returning true ends the key here; passed on, it would also reach the list's own key
            // handling.
            return true;
        }
        if (key == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSQLLog::lstSQLClick()
{
    LoadSQLHistory(txtSQL, lstSQL->currentRow());
}

void TfrmSQLLog::btnSelectClick()
{
    FIsSelect = true;
    if (lstSQL->currentRow() >= 0)
        accept();
}

void TfrmSQLLog::btnExitClick()
{
    lstSQL->setCurrentRow(-1);
    reject();
}

// Every way of closing comes here; only a choice keeps a current row.
void TfrmSQLLog::done(int r)
{
    // The row must be reset before QDialog::done, because ShowWindow reads it as soon as exec()
    // returns.
    if (!FIsSelect) {
        lstSQL->setCurrentRow(-1);
        lstSQL->clear();
    }
    QDialog::done(r);
}

void TfrmSQLLog::btnDelClick()
{
    // Runs from the last row to the first, so that a removal shifts only rows already visited.
    // With rows 1 and 3 selected, 3 goes first and 1 still means the same entry.
    for (int row = lstSQL->count() - 1; row >= 0; --row) {
        if (!lstSQL->item(row)->isSelected())
            continue;
        SQLLogList.removeAt(row);
        // takeItem hands the item over to the caller, so it has to be deleted here. Only the name
        // and the row go; the file itself is not touched by this loop.
        delete lstSQL->takeItem(row);
    }
}

// Shifts the single selected entry by step, in the list and in SQLLogList together. The step has
// to be 1 or -1: swapping two names matches taking a row out and inserting it again only for
// neighbours.
void TfrmSQLLog::moveRow(int step)
{
    const QList<QListWidgetItem *> selected = lstSQL->selectedItems();
    if (selected.size() > 1) {
        ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    if (selected.size() != 1)
        return;
    const int row = lstSQL->row(selected.first());
    const int other = row + step;
    if (other < 0 || other >= lstSQL->count() || row >= SQLLogList.size()
        || other >= SQLLogList.size())
        return;
    // With A, B, C and row 2 moving up, the swap gives A, C, B, and so does inserting C at 1.
    SQLLogList.swapItemsAt(row, other);
    QListWidgetItem *item = lstSQL->takeItem(row);
    lstSQL->insertItem(other, item);
    // The taken item lost its selection; choosing it again lets repeated clicks carry the same
    // entry further.
    lstSQL->setCurrentRow(other);
}

void TfrmSQLLog::btnUpClick()
{
    moveRow(-1);
}

void TfrmSQLLog::btnDownClick()
{
    moveRow(1);
}

void TfrmSQLLog::btnFindClick()
{
    const QString find = txtFind->text();
    // A blank search leaves the earlier marks as they are. Otherwise the text is used untrimmed,
    // so blanks around a word count in the match.
    if (TrimBlanks(find).isEmpty())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // Both sides are raised to upper case, so ASCII letters match in either case. The whole file
    // is searched, not just the lines its row shows.
    const QString needle = UpperCaseAscii(find);
    const QBrush marked(ColorToQColor(kMarkColor));
    for (int row = 0; row < lstSQL->count() && row < SQLLogList.size(); ++row) {
        QListWidgetItem *item = lstSQL->item(row);
        try {
            const QString text = LoadTextFile(SQLLogPath(SQLLogList.at(row)));
            item->setData(kMarkedRole, UpperCaseAscii(text).contains(needle));
        } catch (const EFileError &) {
            // An unreadable file keeps its mark.
        }
        item->setForeground(item->data(kMarkedRole).toBool() ? marked : QBrush());
    }
}

int TfrmSQLLog::ShowWindow(TktForm *AOwner)
{
    TfrmSQLLog dialog(AOwner);
    if (AOwner) {
        dialog.setWindowIcon(AOwner->windowIcon());
        // Shifts the dialog right by one title bar height from the owner's client corner: with the
        // corner at (100, 200) and a height of 24 it opens at (124, 200).
        const int caption = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        dialog.move(AOwner->mapToGlobal(QPoint(caption, 0)));
    }
    dialog.FillList();
    {
        // Both values must exist, or the size from the layout stays. The inner block ends this
        // registry object's life before the dialog runs.
        TktRegistry reg;
        if (reg.OpenKeyReadOnly(geometryKey()) && reg.ValueExists(QStringLiteral("Width"))
            && reg.ValueExists(QStringLiteral("Height")))
            dialog.resize(reg.ReadInteger(QStringLiteral("Width")),
                          reg.ReadInteger(QStringLiteral("Height")));
    }
    dialog.exec();
    // The return value of exec() is not needed, since the choice travels in the current row. It is
    // read while the dialog still exists.
    const int result = dialog.ItemIndex();
    TktRegistry reg;
    // A maximized or minimized size is not stored, so the next opening gets the last normal one.
    if (!dialog.isMaximized() && !dialog.isMinimized() && reg.OpenKey(geometryKey(), true)) {
        reg.WriteInteger(QStringLiteral("Width"), dialog.width());
        reg.WriteInteger(QStringLiteral("Height"), dialog.height());
    }
    return result;
}
