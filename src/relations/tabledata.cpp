// The data page of the table editor: its text rules (condition grid, SELECT, history, row
// count) and the page widget above the result frame.
#include "relations/tabledata.h"

#include "core/ktsub.h"
#include "controls/ffldlist.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/fmain.h"
#include "core/ktdbform.h"
#include "core/ktfiles.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A name the catalog holds, in quotes even where it need not be.
QString AlwaysQuoted(const QString &Name)
{
    return QuoteIdent(QuoteCatalogName(Name), true);
}

// The whole type name must match, letter case and outer blanks aside: VARCHAR counts, varchar(10)
// does not. Array types count only where they are listed themselves.
bool IsQuotedTextType(const QString &Type)
{
    static const QStringList Types = {
        QStringLiteral("character"),   QStringLiteral("char"),   QStringLiteral("character varying"),
        QStringLiteral("varchar"),     QStringLiteral("character[]"), QStringLiteral("char[]"),
        QStringLiteral("character varying[]"), QStringLiteral("varchar[]"), QStringLiteral("text")};
    return Types.contains(Type.trimmed(), Qt::CaseInsensitive);
}

// A value already written as a literal: QuoteLiteral gives E'...' for a text holding a
// backslash, so that form must not be quoted a second time on the next load either.
bool IsLiteral(const QString &Value)
{
    // The size test keeps out a bare E', which starts with the prefix and ends with a quote but
    // holds no value.
    return Value.startsWith(u'\'') || (Value.startsWith(QStringLiteral("E'")) && Value.endsWith(u'\'') && Value.size() > 2);
}

// The row gets its full width at once, so that callers can index every wc column without a range
// check.
TWhereRow EmptyRow(const QString &Name)
{
    TWhereRow Row(wcCount);
    Row[wcName] = Name;
    return Row;
}

QString Cell(const TWhereRow &Row, int Column)
{
    return Column < Row.size() ? Row[Column] : QString();
}

} // namespace

// Carries the user's cells over to a new column list by column name. The result follows the order
// of Columns: a column without an old row starts empty, and the cells of a column that is gone are
// dropped.
QList<TWhereRow> RebuildWhereRows(const QList<TWhereRow> &OldRows, const QList<TWhereColumnInfo> &Columns,
                                  bool AutoQuote)
{
    QHash<QString, TWhereRow> Kept;
    // The first row of a name wins, and rows without a name are never matched to a column.
    for (const TWhereRow &Row : OldRows)
        if (!Cell(Row, wcName).isEmpty() && !Kept.contains(Row[wcName]))
            Kept.insert(Row[wcName], Row);

    QList<TWhereRow> Rows;
    Rows.reserve(Columns.size());
    for (const TWhereColumnInfo &Column : Columns) {
        TWhereRow Row = EmptyRow(Column.Name);
        // Copying starts at wcEqual, so the name stays the one just taken from Column. The sort
        // cell is carried over with the conditions.
        if (auto It = Kept.constFind(Column.Name); It != Kept.constEnd())
            for (int c = wcEqual; c < wcCount; ++c)
                Row[c] = Cell(*It, c);
        // The quoted form goes back into the cell and so comes in again on the next load.
        // IsLiteral stops a second round: abc becomes 'abc', which is then left alone.
        if (AutoQuote && IsQuotedTextType(Column.Type)) {
            for (int c : {wcEqual, wcLow, wcHigh, wcNotEqual})
                if (!Row[c].isEmpty() && !IsLiteral(Row[c]))
                    Row[c] = QuoteLiteral(Row[c]);
            QString &Like = Row[wcLike];
            if (!Like.isEmpty() && !IsLiteral(Like)) {
                // A pattern without wildcards becomes a search for a part: ab gives '%ab%', while
                // a_b or ab% keeps its own form and is only quoted.
                const bool Wild = Like.contains(u'%') || Like.contains(u'_');
                Like = QuoteLiteral(Wild ? Like : QStringLiteral("%") + Like + QStringLiteral("%"));
            }
        }
        Rows << Row;
    }
    return Rows;
}

void UpdateShowFields(QStringList &ShowFields, const QStringList &OldColumns, const QStringList &Columns)
{
    // Showing exactly the old columns in their order means showing all, so the list follows the
    // table: with a, b both shown and c added, c is shown too. Had only a been chosen, it would
    // stay only a. Two empty lists are equal as well, so a first load shows every column.
    if (ShowFields == OldColumns) {
        ShowFields = Columns;
        return;
    }
    // A choice of the user's own loses only the names that are gone. If none is left it falls back
    // to all columns, as the SELECT needs a field list.
    ShowFields.removeIf([&](const QString &Name) { return !Columns.contains(Name); });
    if (ShowFields.isEmpty())
        ShowFields = Columns;
}

// An empty text is accepted as no number given. Blanks alone, 0, negative numbers and numbers
// beyond the int range are refused.
bool IsValidRowCount(const QString &Text)
{
    if (Text.isEmpty())
        return true;
    bool Ok = false;
    const int Count = Text.trimmed().toInt(&Ok);
    return Ok && Count >= 1;
}

// Builds the SELECT from the shown fields, the grid's conditions, the free condition and the sort
// cells. Condition cells go in as SQL just as they stand, so a text value must have its quotes by
// now. Rows is changed too: its sort cells come back renumbered from 1.
QString BuildDataSelectText(const QStringList &ShowFields, const QString &Schema, const QString &Table,
                            QList<TWhereRow> &Rows, const QString &FreeCondition)
{
    QStringList Fields;
    for (const QString &Name : ShowFields)
        Fields << AlwaysQuoted(Name);
    QString SQL = QStringLiteral("SELECT ") + Fields.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  AlwaysQuoted(Schema) + u'.' + AlwaysQuoted(Table);

    bool HasWhere = false;
    for (const TWhereRow &Row : Rows) {
        const QString Eq = Cell(Row, wcEqual), Ne = Cell(Row, wcNotEqual), Low = Cell(Row, wcLow),
                      High = Cell(Row, wcHigh), Like = Cell(Row, wcLike);
        // A row with only a sort cell adds no condition; it is picked up by the ORDER BY loop
        // further down.
        if (Eq.isEmpty() && Ne.isEmpty() && Low.isEmpty() && High.isEmpty() && Like.isEmpty())
            continue;
        if (!HasWhere)
            SQL += QStringLiteral(" WHERE ");
        HasWhere = true;
        const QString C = QuoteCatalogName(Cell(Row, wcName));
        if (!Eq.isEmpty())
            SQL += C + QStringLiteral(" = ") + Eq + QStringLiteral(" AND ");
        if (!Ne.isEmpty())
            SQL += C + QStringLiteral(" <> ") + Ne + QStringLiteral(" AND ");
        if (!Like.isEmpty())
            SQL += C + QStringLiteral(" LIKE ") + Like + QStringLiteral(" AND ");
        // Both bounds are inclusive, together as BETWEEN or alone as >= or <=. With 1 and 5 the
        // row gives BETWEEN 1 AND 5, with 5 as the upper bound only, <= 5.
        if (!Low.isEmpty() && !High.isEmpty())
            SQL += C + QStringLiteral(" BETWEEN ") + Low + QStringLiteral(" AND ") + High + QStringLiteral(" AND ");
        else if (!Low.isEmpty())
            SQL += C + QStringLiteral(" >= ") + Low + QStringLiteral(" AND ");
        else if (!High.isEmpty())
            SQL += C + QStringLiteral(" <= ") + High + QStringLiteral(" AND ");
    }
    // Each condition was written with a trailing " AND ", so the last one has to go: "a = 1 AND "
    // loses its blank, then the AND, then the blank before it, leaving "a = 1".
    while (SQL.endsWith(u' '))
        SQL.chop(1);
    if (HasWhere && SQL.endsWith(QStringLiteral("AND")))
        SQL.chop(3);
    while (SQL.endsWith(u' '))
        SQL.chop(1);

    // The free condition is the user's own expression: joined to the grid's conditions it
    // goes in parentheses, or an OR in it would escape them.
    const QString Free = FreeCondition.trimmed();
    if (!Free.isEmpty())
        SQL += HasWhere ? QStringLiteral(" AND (") + Free + u')' : QStringLiteral(" WHERE ") + Free;

    // One sort cell taken apart: its number as text for comparing, the row it belongs to and its
    // direction.
    struct TSortKey {
        QString Key;
        int Row;
        bool Desc;
    };
    QList<TSortKey> Keys;
    static const QRegularExpression NonDigit(QStringLiteral("[^0-9]"));
    for (int r = 0; r < Rows.size(); ++r) {
        // The sort cell is indexed directly from here on, so a row that came in short is widened
        // first.
        if (Rows[r].size() < wcCount)
            Rows[r].resize(wcCount);
        const QString Sort = Rows[r][wcSort].trimmed();
        if (Sort.isEmpty())
            continue;
        // DESC is looked for anywhere in the cell and in any letter case, and the digits are
        // gathered separately, so "2 desc" and "DESC2" mean the same.
        const bool Desc = Sort.contains(QStringLiteral("DESC"), Qt::CaseInsensitive);
        QString Digits = Sort;
        Digits.remove(NonDigit);
        // The number is padded with zeros so that comparing texts gives number order: 00002 comes
        // before 00010, where "2" would come after "10". DESC without a number counts as 0 and so
        // sorts ahead of 1. A cell with neither digits nor DESC gives no key.
        if (!Digits.isEmpty() || Desc)
            Keys << TSortKey{QStringLiteral("%1").arg(Digits.isEmpty() ? 0 : Digits.toLongLong(), 5, 10, QLatin1Char('0')),
                             r, Desc};
        // Cleared here and written again below only for rows that gave a key, so a cell that could
        // not be read ends up empty.
        Rows[r][wcSort].clear();
    }
    // The sort is stable, so rows with the same number keep their order in the grid.
    std::stable_sort(Keys.begin(), Keys.end(), [](const TSortKey &a, const TSortKey &b) { return a.Key < b.Key; });
    for (int i = 0; i < Keys.size(); ++i) {
        SQL += i == 0 ? QStringLiteral(" ORDER BY ") : QStringLiteral(",");
        SQL += QuoteCatalogName(Rows[Keys[i].Row][wcName]);
        if (Keys[i].Desc)
            SQL += QStringLiteral(" DESC");
        // The cells get the order really used. For columns a, b, c with the cells "10", "DESC" and
        // "2 desc" the clause is b DESC, c DESC, a, and the cells become "3", "1 DESC" and "2
        // DESC".
        Rows[Keys[i].Row][wcSort] = QString::number(i + 1) + (Keys[i].Desc ? QStringLiteral(" DESC") : QString());
    }
    return SQL;
}

// Keeps the history with the latest condition first, each text once and at most MaxWhereHistory
// long; the oldest entries fall off the end.
void PushWhereHistory(QStringList &History, const QString &Condition)
{
    if (Condition.isEmpty())
        return;
    // Removing before prepending moves a repeated condition to the front instead of listing it
    // twice.
    History.removeAll(Condition);
    History.prepend(Condition);
    while (History.size() > MaxWhereHistory)
        History.removeLast();
}

// ---------------------------------------------------------------- the page

namespace {

// Without the main window or its image list the icon is null, which the constructor takes as the
// sign to put text on the button.
QIcon PageImage(int Image)
{
    return frmMain && frmMain->imgMain ? frmMain->imgMain->Icon(Image) : QIcon();
}

// Indexed by the wc column numbers, as are the widths below: a change to that enumeration needs
// both arrays changed in the same order.
const char *const WhereTitles[wcCount] = {"項目名", "＝(一致)", "＜＞(不一致)", "≦(下限値)", "≧(上限値)", "LIKE(部分一致)",
                                          "ソート順序"};
const int WhereWidths[wcCount] = {200, 120, 120, 120, 120, 120, 80};

} // namespace

TfraTableData::TfraTableData(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fraTableData"));
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(2);

    pnlWhere = new QWidget(this);
    pnlWhere->setObjectName(QStringLiteral("pnlWhere"));
    auto *Bar = new QHBoxLayout(pnlWhere);
    Bar->setContentsMargins(0, 0, 0, 0);
    auto *Tools = new QToolBar(pnlWhere);
    Tools->setObjectName(QStringLiteral("tolWhere"));
    Tools->setIconSize(QSize(16, 16));
    auto Button = [&](QToolButton *&B, const char *Name, const char *Hint, int Image) {
        B = new QToolButton(Tools);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(QString::fromUtf8(Hint));
        B->setIcon(PageImage(Image));
        // Without the frame's pictures the whole hint says what the button does.
        if (B->icon().isNull())
            B->setText(QString::fromUtf8(Hint));
        Tools->addWidget(B);
    };
    Button(btnExec, "btnExec", "データを表示", 28);
    Button(btnField, "btnField", "表示項目の指定", 12);
    Button(btnWhere, "btnWhere", "抽出条件・ソート順設定", 96);
    btnWhere->setCheckable(true);
    Button(btnGrdWhereClear, "btnGrdWhereClear", "抽出条件・ソート順設定クリア", 117);
    Button(btnExecSQL, "btnExecSQL", "指定した条件のSELECT文をクリップボードに出力", 10);
    Bar->addWidget(Tools);
    Bar->addWidget(new QLabel(QStringLiteral("WHERE"), pnlWhere));
    cmbWhere = new TktComboBox(pnlWhere);
    cmbWhere->setObjectName(QStringLiteral("cmbWhere"));
    cmbWhere->setEditable(true);
    cmbWhere->setMaxVisibleItems(MaxWhereHistory);
    // Enter must not add the typed text to the list by itself: BuildDataSelect keeps the list, in
    // history order and without repeats.
    cmbWhere->setInsertPolicy(QComboBox::NoInsert);
    Bar->addWidget(cmbWhere, 1);
    auto *lblRecord = new QLabel(QStringLiteral("表示件数"), pnlWhere);
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    Bar->addSpacing(8);
    Bar->addWidget(lblRecord);
    txtRecord = new TktNumEdit(pnlWhere);
    txtRecord->setObjectName(QStringLiteral("txtRecord"));
    // Nine digits at most keep the number within an int, which IsValidRowCount reads it as.
    txtRecord->setMaxLength(9);
    txtRecord->setMaximumWidth(90);
    Bar->addSpacing(5);
    Bar->addWidget(txtRecord);
    Layout->addWidget(pnlWhere);

    splWhere = new QSplitter(Qt::Vertical, this);
    splWhere->setObjectName(QStringLiteral("splWhere"));
    grdWhere = new TktStringGrid(splWhere);
    grdWhere->setObjectName(QStringLiteral("grdWhere"));
    grdWhere->SetColCount(wcCount);
    // Row 0 holds the titles; the second row is an empty placeholder until SetColumns fills the
    // grid.
    grdWhere->SetRowCount(2);
    grdWhere->SetFixedRows(1);
    grdWhere->SetFixedCols(1);
    QStringList Titles;
    for (int c = 0; c < wcCount; ++c) {
        Titles << QString::fromUtf8(WhereTitles[c]);
        grdWhere->SetColWidths(c, WhereWidths[c]);
    }
    grdWhere->SetHeader(Titles);
    grdWhere->SetGridMode(geAccess);
    grdWhere->SetOptions(grdWhere->Options() | goEditing);
    fraData = new TfraData(splWhere);
    fraData->setObjectName(QStringLiteral("fraData"));
    splWhere->addWidget(grdWhere);
    splWhere->addWidget(fraData);
    // Extra height goes to the result frame, the condition grid keeping its own.
    splWhere->setStretchFactor(1, 1);
    Layout->addWidget(splWhere, 1);

    connect(btnExec, &QToolButton::clicked, this, &TfraTableData::btnExecClick);
    connect(btnField, &QToolButton::clicked, this, &TfraTableData::btnFieldClick);
    connect(btnWhere, &QToolButton::toggled, this, &TfraTableData::SetWhereVisible);
    connect(btnGrdWhereClear, &QToolButton::clicked, this, &TfraTableData::btnGrdWhereClearClick);
    connect(btnExecSQL, &QToolButton::clicked, this, &TfraTableData::btnExecSQLClick);
    // The keys typed into an editable combo box arrive at its line edit, so the filter is needed
    // there as well as on the box.
    cmbWhere->installEventFilter(this);
    if (cmbWhere->lineEdit())
        cmbWhere->lineEdit()->installEventFilter(this);
    txtRecord->installEventFilter(this);

    btnWhere->setChecked(Option.ShowWhereGrid);
    // Called directly as well, because setChecked emits toggled only on a change: with the option
    // off the button is already unchecked and the grid would stay visible.
    SetWhereVisible(Option.ShowWhereGrid);
}

// ---- As the result frame's host

QString TfraTableData::RowLimit() const
{
    // The text as typed, not checked here; BuildDataSelect refuses an invalid count before a
    // statement is built.
    return txtRecord->text();
}

bool TfraTableData::RereadResult(TfraData &Frame)
{
    // The page stands between the result frame and the window around it: this and the following
    // questions go on to the window's host. Without one, each has a fallback: no for the yes-or-no
    // questions, the base class's rule for MayEdit and an empty text for the comment.
    TResultHost *window = FindResultHost(this);
    return window && window->RereadResult(Frame);
}

bool TfraTableData::MayEdit(TValueKind Kind) const
{
    const TResultHost *window = FindResultHost(this);
    return window ? window->MayEdit(Kind) : TResultHost::MayEdit(Kind);
}

bool TfraTableData::KeepsColumnWidths() const
{
    const TResultHost *window = FindResultHost(this);
    return window && window->KeepsColumnWidths();
}

bool TfraTableData::ReleasesEditSwitch() const
{
    const TResultHost *window = FindResultHost(this);
    return window && window->ReleasesEditSwitch();
}

QString TfraTableData::ColumnComment(const QString &Name) const
{
    const TResultHost *window = FindResultHost(this);
    return window ? window->ColumnComment(Name) : QString();
}

void TfraTableData::SetOwner(TktDBForm *Owner)
{
    FOwner = Owner;
    SetConnection(Owner ? Owner->MainConnection() : nullptr);
}

void TfraTableData::SetConnection(TDBConnection *Connection)
{
    fraData->SetConnection(Connection);
}

void TfraTableData::SetTable(const QString &Schema, const QString &Table)
{
    FSchema = Schema;
    FTable = Table;
    QStringList History;
    LoadWhereHistory(Schema, Table, History);
    // Refilling the list also replaces the text in the edit, so what the user has typed is taken
    // out before and put back after.
    const QString Current = cmbWhere->currentText();
    cmbWhere->clear();
    cmbWhere->addItems(History);
    cmbWhere->setCurrentText(Current);
}

QList<TWhereRow> TfraTableData::GridRows() const
{
    QList<TWhereRow> Rows;
    // Starts below the title row. Rows without a column name, such as the placeholder, are left
    // out, and the rest are brought to full width so that callers may index them.
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        TWhereRow Row = grdWhere->Rows(r);
        Row.resize(wcCount);
        if (!Row[wcName].isEmpty())
            Rows << Row;
    }
    return Rows;
}

void TfraTableData::SetGridRows(const QList<TWhereRow> &Rows)
{
    // There are never fewer than two rows, the titles and one below. With no rows to show, that
    // one is blanked, or the cells of the former table would stay in it.
    grdWhere->SetRowCount(std::max<int>(2, int(Rows.size()) + 1));
    for (int r = 0; r < Rows.size(); ++r)
        grdWhere->SetRows(r + 1, Rows[r]);
    if (Rows.isEmpty())
        grdWhere->SetRows(1, QStringList(wcCount, QString()));
}

QStringList TfraTableData::Conditions(int Column) const
{
    QStringList Cells;
    for (const TWhereRow &Row : GridRows())
        Cells << Row.value(Column);
    return Cells;
}

void TfraTableData::SetColumns(const QList<TWhereColumnInfo> &Columns)
{
    SetGridRows(RebuildWhereRows(GridRows(), Columns, Option.WhereAutoQuote));
    QStringList Names;
    for (const TWhereColumnInfo &Column : Columns)
        Names << Column.Name;
    // The former names are still needed to tell whether all columns were shown, so FColumnNames is
    // replaced only after this call.
    UpdateShowFields(FShowFld, FColumnNames, Names);
    FColumnNames = Names;
}

// Gives false, with SQL untouched, after telling the user of an invalid row count. On success it
// also changes the page: the sort cells are renumbered and the free condition moves to the top of
// the history, on screen and in the saved copy.
bool TfraTableData::BuildDataSelect(QString &SQL)
{
    if (!IsValidRowCount(txtRecord->text())) {
        ShowMessageBox(QStringLiteral("表示件数には1以上の整数を入力して下さい。"), MB_OK | MB_ICONWARNING);
        txtRecord->setFocus();
        return false;
    }
    QList<TWhereRow> Rows = GridRows();
    const QString Free = cmbWhere->currentText().trimmed();
    SQL = BuildDataSelectText(FShowFld, FSchema, FTable, Rows, Free);
    SetGridRows(Rows);
    if (!Free.isEmpty()) {
        QStringList History;
        for (int i = 0; i < cmbWhere->count(); ++i)
            History << cmbWhere->itemText(i);
        PushWhereHistory(History, Free);
        // Signals are held back while the list is refilled, as clearing and adding would report
        // changes the user did not make. Index 0 is then the condition just used, so the edit
        // shows the same text as before.
        const QSignalBlocker Block(cmbWhere);
        cmbWhere->clear();
        cmbWhere->addItems(History);
        cmbWhere->setCurrentIndex(0);
        try {
            SaveWhereHistory(FSchema, FTable, History);
        } catch (const std::exception &) {
            // The history is a convenience: a folder that cannot be written loses only it.
        }
    }
    return true;
}

void TfraTableData::ShowData()
{
    fraData->SetTableName(FSchema + u'.' + FTable);
    QString SQL;
    // An invalid row count ends it here, before the frame gets a new statement, so the rows on
    // display stay.
    if (!BuildDataSelect(SQL))
        return;
    fraData->SetSQL(SQL);
    fraData->Prepare();
    fraData->Open();
    grdWhere->FocusCell(1, 1);
}

// Lends the condition bar and grid to a layout of the caller's, or takes them back with a null
// Host. Taking back does nothing if the grid is already in the splitter.
void TfraTableData::PlaceConditions(QBoxLayout *Host)
{
    if (Host) {
        Host->insertWidget(0, pnlWhere);
        Host->insertWidget(1, grdWhere);
    } else if (grdWhere->parentWidget() != splWhere) {
        static_cast<QBoxLayout *>(layout())->insertWidget(0, pnlWhere);
        splWhere->insertWidget(0, grdWhere);
    }
    // A widget moved to another parent may be left hidden, so the bar is shown again and the grid
    // is set by the state of its button.
    pnlWhere->show();
    SetWhereVisible(btnWhere->isChecked());
}

void TfraTableData::SetWhereVisible(bool Visible)
{
    grdWhere->setVisible(Visible);
    btnGrdWhereClear->setVisible(Visible);
    btnExecSQL->setVisible(Visible);
    // Reached from the button's toggled signal and by direct call. The button is brought in line
    // with its signals blocked, or it would call back into this method.
    if (btnWhere->isChecked() != Visible) {
        const QSignalBlocker Block(btnWhere);
        btnWhere->setChecked(Visible);
    }
}

void TfraTableData::btnExecClick()
{
    if (OnReload)
        OnReload();
}

void TfraTableData::btnFieldClick()
{
    if (!FOwner)
        return;
    // The reload follows however the dialog was left, as its outcome is not looked at.
    TfrmFieldList::ShowWindow(FOwner, FSchema, FTable, FShowFld);
    if (OnReload)
        OnReload();
}

void TfraTableData::btnGrdWhereClearClick()
{
    if (ShowMessageBox(QStringLiteral("抽出条件・ソート順をクリアしますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Leaves out the title row and the name column, which GridRows needs to recognise a row. The
    // free condition stays, and the data is not read again.
    for (int r = 1; r < grdWhere->RowCount(); ++r)
        for (int c = wcEqual; c < wcCount; ++c)
            grdWhere->SetCells(c, r, QString());
}

void TfraTableData::btnExecSQLClick()
{
    QString SQL;
    // The statement is built just as for a run, with the same check of the row count and the same
    // effect on sort cells and history, but it is not executed.
    if (!BuildDataSelect(SQL))
        return;
    QApplication::clipboard()->setText(SQL);
    ShowMessageBox(QStringLiteral("指定した条件のSELECT文を、\nクリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

bool TfraTableData::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent *>(Event)->key();
        const bool InBoxes = Watched == txtRecord || Watched == cmbWhere || (cmbWhere->lineEdit() && Watched == cmbWhere->lineEdit());
        if (InBoxes && (Key == Qt::Key_Return || Key == Qt::Key_Enter)) {
            if (OnRequery)
                OnRequery();
            // The key is used up here even when OnRequery is not set, so that neither the box nor
            // a default button of the window acts on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
