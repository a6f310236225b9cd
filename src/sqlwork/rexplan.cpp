// The execution-plan frame: EXPLAIN of the host's statement into a tree, and the tree
// as delimited text on the clipboard or as a workbook.
#include "sqlwork/rexplan.h"

#include "controls/ktcomctrls.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/colors.h"
#include "platform/db/dbquery.h"
#include "platform/xlsxwriter.h"
#include "sqlwork/fsql.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using rdata::defMessage;
using rdata::loopMessage;
using rdata::WaitCursor;

namespace {

// The header's sections; the third heads the rows estimate.
const char *const kSections[] = {"操作", "COST", "BYTE", "WIDTH"};
// One width per entry of kSections, in the same order; a section added there needs its width here.
constexpr int kDefaultWidths[] = {300, 100, 80, 80};
// A full scan of a table, as the plans of other servers name it.
const QString kFullScan = QStringLiteral("ACCESS FULL");
constexpr quint32 kFullScanColour = 0x000000FF; // red

// A node's depth in the tree, 0 at the top.
int levelOf(const QTreeWidgetItem *item)
{
    // Counts the parents above the item. For a tree made by buildTree this gives back the intLv
    // the node was parsed with.
    int level = 0;
    for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        ++level;
    return level;
}

// The nodes parents first, each followed by its children, collapsed ones included.
QList<TktTreeNode *> nodesInOrder(TktTreeView *tree)
{
    QList<TktTreeNode *> nodes;
    // The cast holds because buildTree adds nodes through AddChild, which yields TktTreeNode; an
    // item of another type put into the tree would break it.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        nodes.append(static_cast<TktTreeNode *>(*it));
    return nodes;
}

// One column of an output line: tabs and line ends would break the line.
QString flatCell(QString text)
{
    // The pair goes first so that it becomes one space; replaced singly, CR and LF would leave
    // two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// A node's columns as the outputs write them.
QStringList outputColumns(const TktTreeNode *node)
{
    // The level becomes part of the text, since the outputs have no tree lines: a node at level 2
    // starts with four spaces and "┗", the top node has neither.
    QStringList columns{PlanLevelText(node->text(0), levelOf(node))};
    // Always yields four columns, matching the header, because value() gives an empty string for a
    // missing sub-item.
    for (int i = 0; i < 3; ++i)
        columns.append(node->SubItems().value(i));
    for (QString &column : columns)
        column = flatCell(column);
    return columns;
}

} // namespace

TfraExplan::TfraExplan(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fraExplan"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    tolLeft = rdata::newToolStrip(this);
    btnPlan = rdata::addStripButton(tolLeft, "btnPlan", QStringLiteral("実行計画を表示する"), 23, true);
    // Starts pressed, so the first ShowData asks for a plan without a click.
    btnPlan->setChecked(true);
    btnExcel = rdata::addStripButton(tolLeft, "btnExcel", QStringLiteral("結果をExcelファイルに出力する"), 44);
    btnCopy = rdata::addStripButton(tolLeft, "btnCopy", QStringLiteral("結果をクリップボードにコピーする"), 21);
    outer->addWidget(tolLeft);

    pnlBody = new QFrame(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    auto *body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    pnlPlan = new QFrame(pnlBody);
    pnlPlan->setObjectName(QStringLiteral("pnlPlan"));
    auto *plan = new QVBoxLayout(pnlPlan);
    plan->setContentsMargins(0, 0, 0, 0);
    lstPlan = new TktTreeView(pnlPlan);
    lstPlan->setObjectName(QStringLiteral("lstPlan"));
    lstPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPlan->setAllColumnsShowFocus(true);
    lstPlan->setIndentation(19);
    QStringList labels;
    for (const char *section : kSections)
        labels.append(QString::fromUtf8(section));
    // The labels create the sections, so they have to be set before the widths below can be
    // applied.
    lstPlan->setHeaderLabels(labels);
    hedPlan = lstPlan->header();
    hedPlan->setObjectName(QStringLiteral("hedPlan"));
    // Otherwise the last section would grow to fill the view and ignore its own width.
    hedPlan->setStretchLastSection(false);
    for (int i = 0; i < int(std::size(kDefaultWidths)); ++i)
        hedPlan->resizeSection(i, kDefaultWidths[i]);
    plan->addWidget(lstPlan);
    body->addWidget(pnlPlan);
    outer->addWidget(pnlBody, 1);

    // qryData holds the host's statement as given and decides whether ":name" makes parameters;
    // qryPlan is the one that runs the EXPLAIN.
    qryData = new TDBQuery(this);
    qryData->setObjectName(QStringLiteral("qryData"));
    qryData->SetReadOnly(true);
    qryPlan = new TDBQuery(this);
    qryPlan->setObjectName(QStringLiteral("qryPlan"));
    qryPlan->SetReadOnly(true);

    connect(btnPlan, &QToolButton::clicked, this, &TfraExplan::btnPlanClick);
    connect(btnCopy, &QToolButton::clicked, this, &TfraExplan::btnCopyClick);
    connect(btnExcel, &QToolButton::clicked, this, &TfraExplan::btnExcelClick);
}

void TfraExplan::SetConnection(TDBConnection *connection)
{
    // Both queries are closed before they change session, so no result stays open on the old one.
    // The connection may be null: the Bind hook passes that when there is no owner.
    for (TDBQuery *query : {qryData, qryPlan}) {
        query->Close();
        query->SetConnection(connection);
    }
}

void TfraExplan::SetSQL(const QString &value)
{
    qryData->Close();
    // A CREATE statement's body (a function's) may hold ":name" that is not a parameter.
    qryData->SetParamCreate(value.left(6).compare(QLatin1String("CREATE"), Qt::CaseInsensitive) != 0);
    qryData->SetSQL(value);
    // Line ends are first reduced to LF and then widened to CRLF, so mixed input comes out
    // uniform; widening directly would turn an existing CRLF into CR CR LF. qryData keeps the text
    // as it was given.
    FSQL = value;
    FSQL.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    FSQL.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FSQL.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

void TfraExplan::ShowData()
{
    if (btnPlan->isChecked())
        ShowPlan();
}

void TfraExplan::ShowPlan()
{
    WaitCursor wait;
    // The host bound the statement's values to the plan query under its own text: they
    // go over to the EXPLAIN text by name.
    QList<TDBParam> bound;
    // Copies are taken before SetSQL below gives the query a new text and with it new parameters.
    for (int i = 0; i < qryPlan->ParamCount(); ++i)
        bound.append(qryPlan->Params(i));
    qryPlan->Close();
    // Has to precede SetSQL, which goes by this setting: the body of a CREATE must not yield
    // parameters here either.
    qryPlan->SetParamCreate(qryData->ParamCreate());
    qryPlan->SetSQL(QStringLiteral(" EXPLAIN (FORMAT TEXT) ") + FSQL);
    for (int i = 0; i < qryPlan->ParamCount(); ++i) {
        TDBParam &param = qryPlan->Params(i);
        // Names match without regard to case. There is no break, so of several bound values with
        // one name the last wins; a parameter with no match stays as SetSQL made it.
        for (const TDBParam &value : std::as_const(bound))
            if (value.Name().compare(param.Name(), Qt::CaseInsensitive) == 0)
                param = value;
    }

    lstPlan->setUpdatesEnabled(false);
    lstPlan->clear();
    // Runs on every way out, a thrown server error included; without it the tree would stay frozen
    // and the query open.
    const auto done = qScopeGuard([this] {
        qryPlan->Close();
        lstPlan->setUpdatesEnabled(true);
    });
    // Inside the user's open transaction a failed or cancelled EXPLAIN must not abort it.
    QStringList rows;
    TktDBForm::RunOwnUnit(qryPlan->Connection(), [&] {
        // An error thrown here skips buildTree, and as the tree was cleared above, no earlier plan
        // is left looking like the current one.
        qryPlan->Open();
        for (; !qryPlan->Eof(); qryPlan->Next())
            rows.append(qryPlan->Fields(0)->AsString());
    });
    buildTree(ParsePlan(FSQL, rows));
    // ParsePlan puts the statement itself first at level 0 and all else below it, so expanding
    // this one item opens the whole plan.
    if (QTreeWidgetItem *first = lstPlan->topLevelItem(0))
        lstPlan->expandRecursively(lstPlan->indexFromItem(first));
}

void TfraExplan::buildTree(const TTreInf &nodes)
{
    // Parents are found from the level change alone, so the nodes must come in plan order, with a
    // level rising by at most one per step, as ParsePlan makes them.
    int previousLevel = 0;
    QTreeWidgetItem *previous = nullptr;
    for (const TTreDtlInf &info : nodes) {
        QTreeWidgetItem *parent = nullptr;
        if (info.intLv <= 0) {
            parent = nullptr;
        } else if (info.intLv > previousLevel) {
            parent = previous;
        } else if (info.intLv < previousLevel) {
            // Climbs from the previous node to the one on the new node's level, then takes that
            // one's parent. Going from level 3 to level 1 climbs two steps to the level 1 node,
            // whose parent, the statement, becomes the parent.
            QTreeWidgetItem *up = previous;
            for (int i = 0; up && i < previousLevel - info.intLv; ++i)
                up = up->parent();
            parent = up ? up->parent() : nullptr;
        } else {
            parent = previous ? previous->parent() : nullptr;
        }
        TktTreeNode *node = lstPlan->AddChild(parent, info.strOperation);
        node->SetSubItems({info.strCost, info.strRows, info.strWidth});
        if (info.strOperation.contains(kFullScan))
            node->setForeground(0, ColorFromStored(kFullScanColour));
        previous = node;
        previousLevel = info.intLv;
    }
}

void TfraExplan::btnPlanClick()
{
    // The button has already changed state when clicked arrives. This only shows or hides the tree
    // and its outputs; the server is asked in ShowData.
    const bool shown = btnPlan->isChecked();
    pnlPlan->setVisible(shown);
    btnExcel->setEnabled(shown);
    btnCopy->setEnabled(shown);
}

void TfraExplan::btnCopyClick()
{
    // 1 stands for commas, anything else for tabs. With the question switched off, the stored
    // choice is used as it is.
    bool comma = Option.PasteColumn == 1;
    if (Option.PasteDialog) {
        const int answer = ShowCheckMessageBox(QStringLiteral("結果をクリップボードにコピーしますか？"),
                                               MB_YESNO | MB_ICONQUESTION,
                                               {{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)"), &comma}});
        if (answer != IDYES)
            return;
    }
    // Stored only after the question was answered with yes, so backing out leaves the earlier
    // choice.
    Option.PasteColumn = comma ? 1 : 0;
    const QString separator = comma ? QStringLiteral(",") : QStringLiteral("\t");
    const auto reset = qScopeGuard([] { defMessage(); });
    QGuiApplication::clipboard()->clear();
    const QList<TktTreeNode *> nodes = nodesInOrder(lstPlan);
    QString text;
    int done = 0;
    for (const TktTreeNode *node : nodes) {
        // Tested before a line is made, so done counts complete lines: Esc seen ahead of the
        // fourth of ten nodes leaves three lines and reports 3 / 10.
        if (IsEscapePressed())
            break;
        loopMessage(done + 1, int(nodes.size()));
        text += outputColumns(node).join(separator) + QStringLiteral("\r\n");
        ++done;
    }
    QGuiApplication::clipboard()->setText(text);
    // The lines made before Esc are there, but they are not the whole plan.
    if (done < nodes.size())
        ShowMessageBox(QStringLiteral("クリップボードへの出力を中断しました。(%1 / %2)").arg(done).arg(nodes.size()),
                       MB_OK | MB_ICONWARNING);
    else
        ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfraExplan::btnExcelClick()
{
    const QString fileName = AskOutputFileName(
        this, MakeUniqueFileName(Option.ExcelDir + QStringLiteral("EXECUTEPLAN") + Option.ExcelExt),
        ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*"));
    if (fileName.isEmpty())
        return;
    const auto reset = qScopeGuard([] { defMessage(); });
    try {
        // Lives inside the try block, so the wait cursor is gone before either message box opens.
        WaitCursor wait;
        TXlsxWorkbook book(fileName);
        TXlsxSheet &sheet = book.AddSheet();
        sheet.SetColumnWidth(0, 50);
        sheet.SetColumnWidth(1, 50);
        // The header takes row 0, which is why node r is written to row r + 1 below.
        for (int c = 0; c < hedPlan->count(); ++c)
            sheet.SetText(0, c, flatCell(lstPlan->headerItem()->text(c)));
        const QList<TktTreeNode *> nodes = nodesInOrder(lstPlan);
        for (int r = 0; r < nodes.size(); ++r) {
            const QStringList columns = outputColumns(nodes[r]);
            for (int c = 0; c < columns.size(); ++c) {
                // The estimates of rows and width are whole numbers; the cost is a range.
                bool number = false;
                // Text such as "2550" becomes a number cell. A cost like "0.00..35.50" is never
                // tried and stays text; an empty estimate, as on the statement's node, fails the
                // conversion and leaves the cell unwritten.
                const qint64 value = c >= 2 ? columns[c].toLongLong(&number) : 0;
                if (number)
                    sheet.SetNumber(r + 1, c, double(value));
                else if (!columns[c].isEmpty())
                    sheet.SetText(r + 1, c, columns[c]);
            }
        }
        // Inside the try block, so a failed save is shown as an error and reaches neither the
        // success message nor the folder update.
        book.Save();
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    // Remembered only after a successful save. The slash is needed because the next proposal is
    // made by joining the file name straight onto the folder.
    Option.ExcelDir = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

void InstallPlanFrame()
{
    // The hooks pass plain QWidget pointers; the casts below rely on each frame having come from
    // Create.
    TPlanFrameHooks hooks;
    hooks.Create = [](QWidget *parent) -> QWidget * { return new TfraExplan(parent); };
    hooks.Bind = [](QWidget *frame, TktDBForm *owner) {
        static_cast<TfraExplan *>(frame)->SetConnection(owner ? owner->MainConnection() : nullptr);
    };
    // Lets the host bind parameter values before ShowData. They survive the SetSQL call there,
    // which touches qryData only, until ShowPlan carries them over.
    hooks.PlanQuery = [](QWidget *frame) { return static_cast<TfraExplan *>(frame)->qryPlan; };
    hooks.ShowData = [](QWidget *frame, const QString &sql) {
        auto *plan = static_cast<TfraExplan *>(frame);
        plan->SetSQL(sql);
        plan->ShowData();
    };
    hooks.SetHeaderWidths = [](QWidget *frame, const QList<int> &widths) {
        QHeaderView *header = static_cast<TfraExplan *>(frame)->hedPlan;
        // Stops at the shorter of the two, so a list with too few or too many widths is harmless;
        // sections without an entry keep theirs.
        for (int i = 0; i < widths.size() && i < header->count(); ++i)
            header->resizeSection(i, widths[i]);
    };
    SetPlanFrameHooks(std::move(hooks));
}
