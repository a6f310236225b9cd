// The designer and the editor kept in step: the design written as formatted SQL after
// every change, and edited text read back into boxes, joins and grid rows.
#include "sqlwork/ktsqlbld.h"

#include "controls/ktgrid.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "sqlwork/sqldesign.h"
#include "sqlwork/sqlformat.h"

#include <QListWidget>

namespace {

const QString kRefused = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");
const QString kReplaceForeign =
    QStringLiteral("SQLビルダ上に表示できない SQL 文を、SQLビルダの SQL 文で置き換えますか？");
const QString kComparisons[] = {QStringLiteral("="), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<"),
                                QStringLiteral("<="), QStringLiteral("!="), QStringLiteral("<>")};

bool isComparison(const QString &op)
{
    for (const QString &c : kComparisons)
        if (op == c)
            return true;
    return false;
}

TktSQLBuildConnectType connectTypeOf(const QString &op)
{
    static const TktSQLBuildConnectType types[] = {ctEQ, ctGT, ctGE, ctLT, ctLE, ctNE, ctNE};
    for (int i = 0; i < 7; ++i)
        if (op == kComparisons[i])
            return types[i];
    return ctEQ;
}

// A name part as the catalog holds it: a part in double quotes loses them (doubled
// quotes become one, anything after the closing quote is dropped).
QString unquotePart(const QString &part)
{
    const QString p = part.trimmed();
    if (!p.startsWith(u'"'))
        return p;
    QString name;
    for (qsizetype i = 1; i < p.size(); ++i) {
        if (p[i] == u'"') {
            if (i + 1 < p.size() && p[i + 1] == u'"') {
                name += u'"';
                ++i;
                continue;
            }
            break;
        }
        name += p[i];
    }
    return name;
}

// "t AS" as the parser leaves a name followed by AS and its alias.
QString withoutAs(const QString &text)
{
    QString t = text.trimmed();
    if (t.size() > 3 && t.endsWith(QStringLiteral(" AS"), Qt::CaseInsensitive))
        t.chop(3);
    return t.trimmed();
}

// The conditions of a WHERE or HAVING clause: its tokens cut at every AND, except the one
// that belongs to a BETWEEN ... AND.
QList<QStringList> conditionsOf(const QStringList &Tokens)
{
    QList<QStringList> conditions(1);
    bool between = false;
    for (const QString &token : Tokens) {
        const bool isAnd = token.compare(QStringLiteral("AND"), Qt::CaseInsensitive) == 0;
        if (token.compare(QStringLiteral("BETWEEN"), Qt::CaseInsensitive) == 0)
            between = true;
        if (isAnd && !between) {
            conditions.append(QStringList());
            continue;
        }
        if (isAnd)
            between = false;
        conditions.last() << token;
    }
    return conditions;
}

QString oneLine(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).trimmed();
}

} // namespace

void TktSQLDesigner::ReportMissingTables()
{
    QStringList names, shown;
    QList<TktSQLBuildTable *> boxes;
    for (TktSQLBuildTable *box : std::as_const(FTables)) {
        if (box->IsSubQuery() || box->FReportedMissing || box->TableName().isEmpty())
            continue;
        const QString schema = box->TableSchema().isEmpty() ? QString() : QuoteCatalogName(box->TableSchema(), true) + u'.';
        names.append(u'(' + QuoteLiteral(schema + QuoteCatalogName(box->TableName(), true))
                     + u',' + QString::number(boxes.size()) + u')');
        boxes.append(box);
    }
    if (names.isEmpty())
        return;
    try {
        // The program's own read: it begins no transaction of the user's and leaves nothing in
        // one, a name the server cannot read neither.
        const TDBConnection::TOwnReads own(FDatabase);
        TDBQuery query(FDatabase);
        query.SetParamCreate(false);
        query.SetSQL(QStringLiteral("SELECT n FROM (VALUES ") + names.join(u',')
                     + QStringLiteral(") AS v(t, n) WHERE to_regclass(t) IS NULL ORDER BY n"));
        query.Open();
        for (; !query.Eof(); query.Next()) {
            TktSQLBuildTable *box = boxes.value(query.Fields(0)->AsString().toInt());
            box->FReportedMissing = true;
            shown.append(box->TableSchema().isEmpty() ? box->TableName()
                                                      : box->TableSchema() + u'.' + box->TableName());
        }
    } catch (const EDBError &) {
        // The check is a courtesy: a session that cannot answer (an aborted transaction
        // of the user's) still gets its statement written.
        return;
    }
    if (!shown.isEmpty())
        ShowMessageBox(QStringLiteral("次の表はデータベースにありません。\r\n") + shown.join(QStringLiteral("\r\n")),
                       MB_OK | MB_ICONWARNING);
}

TDesign TktSQLDesigner::CurrentDesign() const
{
    TDesign design;
    design.Type = FSQLType;
    design.ViewName = FViewName;
    design.OuterJoinMarks = FOuterJoinMarks;
    const qsizetype tableCount = FSQLType == sqltSelect || FSQLType == sqltCreateView ? FTables.size()
                                                                                      : std::min<qsizetype>(FTables.size(), 1);
    for (qsizetype i = 0; i < tableCount; ++i) {
        const TktSQLBuildTable *box = FTables[i];
        design.Tables.append({box->GetSchema(), box->TableName(), box->Alias(), box->GetRefName()});
    }
    for (const TktSQLBuildConnect *c : std::as_const(FConnects)) {
        const int from = int(FTables.indexOf(c->FromTable())), to = int(FTables.indexOf(c->ToTable()));
        if (from < tableCount && to < tableCount)
            design.Joins.append({from, to, c->FromColumn(), c->ToColumn(), c->ConnectType(), c->JoinType()});
    }
    for (int r = 1; r < FGrid->RowCount(); ++r)
        design.Rows.append(FGrid->Rows(r));
    return design;
}

void TktSQLDesigner::DesignToSQL()
{
    if (FSQLDesign || !FDatabase || !FGrid || !FSQLText)
        return;
    // Text the design could not read is not the design's to overwrite: the user decides.
    // Declined, the change stays in the design alone, its boxes greyed as for text edited
    // since.
    const bool blank = FSQLText->EditorTextIsBlank();
    if (FForeignText && !blank
        && ShowMessageBox(kReplaceForeign, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        UpdateStale();
        return;
    }
    // Text the design did not write itself, the user's or edited since, is replaced so
    // that undo brings it back.
    const bool replaceUsers = !blank && (FForeignText || !FSaveSQL.Unchanged(FSQLText));
    FForeignText = false;
    FSQLDesign = true;
    rdata::WaitCursor wait;
    FSQLText->BeginUpdate();
    const auto done = qScopeGuard([this] {
        FSQLText->EndUpdate();
        if (!FSQLText->Modified() && !FSQLText->Lines()->Text().isEmpty())
            FSQLText->SetModified(true);
        FSQLText->SetRowCol(0, 0);
        FSaveSQL.Mark(FSQLText);
        FGrid->Save();
        FSQLDesign = false;
        UpdateStale();
    });
    TDesign design = CurrentDesign();
    ReportMissingTables();
    QString text = DesignStatement(design);
    for (int r = 1; r < FGrid->RowCount(); ++r) {
        const QStringList &row = design.Rows[r - 1];
        for (const int c : {int(dgSort), int(dgPriority)})
            if (FGrid->Cells(c, r) != row.value(c))
                FGrid->SetCells(c, r, row.value(c));
    }
    try {
        text = FormatSQL(text, FormatOption);
    } catch (const ESQLFormatError &) {
        // The statement as built stays readable without the layout.
    }
    if (replaceUsers) {
        FSQLText->EditorSelectAll();
        FSQLText->EditorReplaceSel(text);
    } else {
        FSQLText->SetText(text);
    }
}

void TktSQLDesigner::SQLToDesign()
{
    if (FSQLDesign || !FDatabase || !FGrid || !FSQLText)
        return;
    if (FSaveSQL.Unchanged(FSQLText))
        return;
    const QString editorText = FSQLText->Lines()->Text();
    // Until it is read as a design, the text is the user's.
    FForeignText = !editorText.trimmed().isEmpty();
    FSQLDesign = true;
    rdata::WaitCursor wait;
    const auto done = qScopeGuard([this] {
        FSaveSQL.Mark(FSQLText);
        FGrid->Save();
        FSQLDesign = false;
        UpdateStale();
    });
    Clear();
    FGrid->Clear();
    QStringList lines = editorText.split(QStringLiteral("\r\n"));
    if (lines.size() == 1)
        lines = editorText.split(u'\n');
    TrimStatementText(lines, true);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return;

    // What a design read from the text must write back: the text as the editor holds it
    // without comments, every statement of it.
    QStringList whole = editorText.split(QStringLiteral("\r\n"));
    if (whole.size() == 1)
        whole = editorText.split(u'\n');
    TrimStatementText(whole, false);
    const QString wholeText = whole.join(QStringLiteral("\r\n"));

    TktParseList items, tables, orderBy;
    QStringList where, groupBy, having;
    TktSQLType kind = sqltNone;
    try {
        FViewName.clear();
        const QString text = lines.join(QStringLiteral("\r\n"));
        CheckDesignable(text, kRefused);
        kind = ParseSQL(JoinsToMarks(text, kRefused), items, tables, orderBy, where, groupBy, having, kRefused,
                        FViewName);
    } catch (const ESQLParseError &e) {
        ShowMessageBox(e.message(), MB_OK | MB_ICONWARNING);
        Abort();
    }
    SetSQLType(kind);
    const bool selectLike = IsSelectLike();

    QStringList tableNames;
    for (int i = 0; i < tables.Count(); ++i) {
        const QString name = withoutAs(tables.ObjectName(i));
        QString joined;
        if (name.startsWith(u'(')) {
            joined = name;
        } else {
            const QStringList parts = SplitNameParts(name);
            joined = parts.size() < 2 ? QuoteCatalogName(unquotePart(name))
                                      : QuoteCatalogName(unquotePart(parts.at(parts.size() - 2)), unquotePart(parts.last()));
        }
        tableNames.append(joined);
    }
    PrefetchColumns(tableNames);
    const auto forget = qScopeGuard([this] { FColumnCache.clear(); });
    for (int i = 0; i < tables.Count(); ++i)
        AddTable(tableNames[i], tables.Alias(i));

    const auto appendRow = [this](const QStringList &cells) {
        const int last = FGrid->RowCount() - 1;
        for (int c = 0; c < dgColCount; ++c)
            FGrid->SetCells(c, last, cells.value(c));
        FGrid->SetRowCount(last + 2);
        return last;
    };
    const QString show = selectLike ? QStringLiteral("1") : QString();
    for (int i = 0; i < items.Count(); ++i) {
        QString item = withoutAs(items.ObjectName(i));
        QString group;
        const QString upper = item.toUpper();
        for (const QString &g : std::as_const(FPickGroupType))
            if (upper.startsWith(g + u'(') && item.endsWith(u')')) {
                item = item.mid(g.size() + 1, item.size() - g.size() - 2).trimmed();
                group = g;
                break;
            }
        appendRow({item, items.Alias(i), show, QString(), QString(), group, QString()});
    }

    const auto findRow = [this](const QString &name) {
        for (const int col : {int(dgAlias), int(dgItem)})
            for (int r = 1; r < FGrid->RowCount(); ++r)
                if (FGrid->Cells(col, r).compare(name, Qt::CaseInsensitive) == 0)
                    return r;
        return -1;
    };

    for (const QString &g : std::as_const(groupBy)) {
        int row = -1;
        for (int r = 1; r < FGrid->RowCount() - 1 && row < 0; ++r)
            if (FGrid->Cells(dgItem, r).compare(g, Qt::CaseInsensitive) == 0)
                row = r;
        if (row >= 0)
            FGrid->SetCells(dgGroup, row, QStringLiteral("GROUP BY"));
        else
            appendRow({g, QString(), QString(), QString(), QString(), QStringLiteral("GROUP BY"), QString()});
    }

    // The box an operand names: the last one with that alias holding that column.
    const auto boxOf = [this](const QString &operand, QString &column) -> TktSQLBuildTable * {
        const int dot = int(operand.indexOf(u'.'));
        const QString alias = dot < 0 ? QString() : UnquoteIdent(operand.left(dot).trimmed());
        column = UnquoteIdent((dot < 0 ? operand : operand.mid(dot + 1)).trimmed());
        for (int i = int(FTables.size()) - 1; i >= 0; --i) {
            TktSQLBuildTable *box = FTables[i];
            if (!alias.isEmpty() && box->Alias().compare(alias, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString &c : box->Columns())
                if (c.compare(column, Qt::CaseInsensitive) == 0) {
                    column = c;
                    return box;
                }
        }
        return nullptr;
    };

    // A condition that is no join goes to the row of its item, or to a new row.
    const auto addCondition = [&](QString left, QString op, QString right, bool having) {
        if (!isComparison(op) && op.toUpper() != QStringLiteral("IS") && op.toUpper() != QStringLiteral("IN")
            && op.toUpper() != QStringLiteral("LIKE") && op.toUpper() != QStringLiteral("BETWEEN")) {
            left = QStringList({left, op, right}).join(u' ').trimmed();
            op.clear();
            right.clear();
        }
        const int row = findRow(left);
        if (row >= 1 && FGrid->Cells(dgCondition, row).isEmpty()
            && (!having || FGrid->Cells(dgGroup, row).isEmpty() || FGrid->Cells(dgGroup, row) == QStringLiteral("GROUP BY"))) {
            FGrid->SetCells(dgCondition, row, oneLine(op + u' ' + right));
            if (having && FGrid->Cells(dgGroup, row).isEmpty())
                FGrid->SetCells(dgGroup, row, QStringLiteral("HAVING"));
            return;
        }
        const QString group = having ? QStringLiteral("HAVING") : QString();
        if (!left.isEmpty() && !op.isEmpty() && !right.isEmpty())
            appendRow({oneLine(left), QString(), QString(), QString(), QString(), group, oneLine(op + u' ' + right)});
        else
            appendRow({QString(), QString(), QString(), QString(), QString(), group,
                       oneLine(left + u' ' + op + u' ' + right)});
    };

    // WHERE: a comparison of two boxes' columns is a connection, (+) marking the outer side.
    for (const QStringList &condition : conditionsOf(where)) {
        QString left, op, right;
        bool leftMark = false, rightMark = false;
        for (const QString &token : condition) {
            if (left.isEmpty() || left.endsWith(u'.'))
                left += token;
            else if (op.isEmpty()) {
                if (token == QStringLiteral("(+)"))
                    leftMark = true;
                else
                    op = token;
            } else if (right.isEmpty())
                right = token;
            else if (token == QStringLiteral("(+)"))
                rightMark = true;
            else
                right += u' ' + token;
        }
        if (left.isEmpty() && op.isEmpty() && right.isEmpty())
            continue;
        QString fromColumn, toColumn;
        TktSQLBuildTable *from = boxOf(left, fromColumn);
        TktSQLBuildTable *to = boxOf(right, toColumn);
        // Two columns of one box compared are a condition of that box, never a join.
        if (from && to && from != to && isComparison(op)) {
            auto *c = new TktSQLBuildConnect(this, from, to, fromColumn, toColumn);
            c->SetConnectType(connectTypeOf(op));
            c->SetJoinType(leftMark ? jtRightOuter : rightMark ? jtLeftOuter : jtInner);
        } else {
            addCondition(left, op, right, false);
        }
    }

    // HAVING: collected simply.
    for (const QStringList &condition : conditionsOf(having)) {
        QString left, op, right;
        for (const QString &token : condition) {
            if (left.isEmpty())
                left = token;
            else if (op.isEmpty())
                op = token;
            else
                right = right.isEmpty() ? token : right + u' ' + token;
        }
        if (!left.isEmpty() || !op.isEmpty() || !right.isEmpty())
            addCondition(left, op, right, true);
    }

    for (int i = 0; i < orderBy.Count(); ++i) {
        const QString name = orderBy.ObjectName(i);
        const QString sort = orderBy.Alias(i).compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("降順") : QStringLiteral("昇順");
        const int row = findRow(name);
        if (row >= 1 && row < FGrid->RowCount() - 1) {
            FGrid->SetCells(dgSort, row, sort);
            FGrid->SetCells(dgPriority, row, QString::number(i + 1));
        } else {
            appendRow({name, QString(), QString(), sort, QString::number(i + 1), QString(), QString()});
        }
    }
    const int last = FGrid->RowCount() - 1;
    for (int c = 0; c < dgColCount; ++c)
        FGrid->SetCells(c, last, QString());
    FBackGround->update();

    // A statement the design would write back differently is refused: the next change
    // in the designer would otherwise replace it, losing what the design cannot hold.
    // (Text without a statement of the five kinds leaves the design visibly empty.)
    TDesign design = CurrentDesign();
    if (kind != sqltNone && !DesignKeepsStatement(wholeText, DesignStatement(design), FDatabase->Param(QStringLiteral("MetaDefSchema")))) {
        Clear();
        FGrid->Clear();
        ShowMessageBox(kRefused, MB_OK | MB_ICONWARNING);
        Abort();
    }
    FForeignText = kind == sqltNone;
}
