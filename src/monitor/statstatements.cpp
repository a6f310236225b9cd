// The statement statistics' statements, checks and the access matrix.
#include "monitor/statstatements.h"

#include "connection/fobject.h"
#include "core/ktapp.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "sqlwork/fsql.h"
#include "sqlwork/rexplan.h"
#include "editor/ktmemo.h"

#include <QComboBox>
#include <QHash>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The first item of the user combo, placed above the login roles by LoadStatUserList, so index 0
// stands for no particular role.
const QString kAllUsers = u"(全て)"_s;

// Raises only a to z by 32, so the text keeps its length and every other character its form.
// QString::toUpper would also change non-ASCII letters and turn "ß" into "SS".
QString asciiUpper(const QString &Text)
{
    QString upper = Text;
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return upper;
}

// These are the characters that tableNameInUpper tests beside a name. matchedNames cuts its runs
// at the same ones, so both ways of finding a name agree only while the two sets match.
bool isDelimiter(QChar C)
{
    return C == u' ' || C == u'\r' || C == u'\n' || C == u'"' || C == u'.';
}

// matchedNames would split such a name: "MY TABLE" comes out as MY and TABLE and would never be
// found whole. BuildAccessMatrix therefore searches the text for it directly.
bool hasDelimiter(const QString &Name)
{
    return std::any_of(Name.begin(), Name.end(), isDelimiter);
}

// Expects both arguments already raised by asciiUpper. The accepted neighbours are the same pairs
// as in matchedNames, so a change to one of them belongs in both.
bool tableNameInUpper(const QString &N, const QString &U)
{
    const QString blankN = u' ' + N;
    if (U.contains(blankN + u' ') || U.contains(u"\r\n"_s + N + u' ') || U.contains(blankN + u"\r\n"_s)
        || U.contains(u'"' + N + u'"') || U.contains(u'.' + N + u' ') || U.contains(u'.' + N + u"\r\n"_s))
        return true;
    // Covers a name that ends the text, where no right neighbour exists. In "FROM T1" the
    // blank-led name is found at 4, and 4 + 3 is the text's length 7.
    const qsizetype first = U.indexOf(blankN);
    return first >= 0 && first + blankN.size() == U.size();
}

// The names of U (upper case) that a table name without delimiters can match: every
// maximal run between delimiters whose neighbours form one of the accepted pairs, and the
// run after the last blank when it closes the text and is the first blank-led occurrence.
QStringList matchedNames(const QString &U)
{
    QStringList names;
    const qsizetype n = U.size();
    qsizetype i = 0;
    while (i < n) {
        if (isDelimiter(U[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && !isDelimiter(U[i]))
            ++i;
        // A null character stands for the missing neighbour at either end of the text. It equals
        // no delimiter, so a run that starts the text is never taken.
        const QChar left = start > 0 ? U[start - 1] : QChar();
        // A line break counts only as the full CR LF pair; a lone LF ends a run but gives no
        // accepted neighbour.
        const bool leftCrLf = left == u'\n' && start > 1 && U[start - 2] == u'\r';
        const QChar right = i < n ? U[i] : QChar();
        const bool rightCrLf = right == u'\r' && i + 1 < n && U[i + 1] == u'\n';
        // In "FROM PUBLIC.T1 WHERE " the run T1 has a dot before and a blank after it and is
        // taken, while PUBLIC, with a dot after it, is not.
        const bool matched = (left == u' ' && (right == u' ' || rightCrLf)) || (leftCrLf && right == u' ')
                             || (left == u'"' && right == u'"') || (left == u'.' && (right == u' ' || rightCrLf));
        if (matched)
            names.append(U.mid(start, i - start));
        else if (left == u' ' && i == n) {
            // Only the first blank-led occurrence counts, as in tableNameInUpper. In "SELECT T10
            // FROM T1" the search for " T1" stops at 6, inside " T10", while the last run has its
            // blank at 15, so T1 is not added.
            const QString name = U.mid(start, i - start);
            if (U.indexOf(u' ' + name) == start - 1)
                names.append(name);
        }
    }
    return names;
}

} // namespace

// Gives one row when the view exists and none otherwise, which CheckStatStatements reads from Eof.
// The relkind test keeps a table of that name from passing.
QString StatStatementsCheckSQL()
{
    return u"SELECT c.relname FROM pg_class c LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace WHERE 0 = 0 "
           "AND ns.nspname = 'public' AND c.relkind = 'v' AND c.relname = 'pg_stat_statements'"_s;
}

QString StatUserListSQL()
{
    return u"SELECT usename FROM pg_user ORDER BY usename"_s;
}

// The result goes into the statement text as an identifier, both in the select list and in the
// search expression, so the two always use the same column.
QString StatementTimeColumn(int DBVer)
{
    return ServerHas(TServerFeature::StatementExecTime, DBVer) ? u"total_exec_time"_s : u"total_time"_s;
}

namespace {

// The total time as StatementTimeText shows it, for the search: the server's exact text of
// the double, divided by 1000 and rounded to six places, so a figure of any size is found
// (a to_char picture runs out of digits and prints '#' for a total of 10^6 s or more).
QString StatementTimeSearchSQL(const QString &Column)
{
    // 1234.5 milliseconds become 1.234500 here, the same digits StatementTimeText gives for 1.2345
    // seconds; the fixed six places keep the trailing zeros searchable.
    QString figure = u"round("_s + Column + u"::text::numeric / 1000, 6)::text"_s;
    // The server writes a point, so the shown separator has to be put in for a typed "1,2345" to
    // match. The condition is the one in StatementTimeText and has to stay equal to it.
    const QChar separator = FormatSettings.DecimalSeparator;
    if (separator != QChar() && separator != u'.')
        figure = u"replace("_s + figure + u", '.', "_s + QuoteLiteral(QString(separator)) + u')';
    return figure;
}

} // namespace

// The statement adds no wildcards of its own: :kensaku and :rolname are LIKE patterns, and a value
// bound without "%" matches only the whole text. The time is selected in the server's
// milliseconds, and only the search divides it.
QString StatementListSQL(int DBVer)
{
    const QString time = StatementTimeColumn(DBVer);
    QString sql = u" SELECT r.rolname,       d.datname,       s.calls,       s."_s + time
                  + u",       s.rows,       s.query"_s;
    const QStringList pieces = {
        u"FROM   public.pg_stat_statements s"_s,
        u"LEFT OUTER JOIN  pg_roles r"_s,
        u" ON  r.oid = s.userid"_s,
        u"LEFT OUTER JOIN  pg_database d"_s,
        u" ON  d.oid = s.dbid"_s,
        u"WHERE  datname = :datname"_s,
        u"AND    ("_s,
        u"       UPPER(rolname) LIKE UPPER(:kensaku)"_s,
        u"   OR  UPPER(datname) LIKE UPPER(:kensaku)"_s,
        // The counters and the time are searched as the list shows them, whatever their size.
        u"   OR  calls::text LIKE :kensaku"_s,
        u"   OR  "_s + StatementTimeSearchSQL(time) + u" LIKE :kensaku"_s,
        u"   OR  rows::text LIKE :kensaku"_s,
        u"   OR  UPPER(query) LIKE UPPER(:kensaku)"_s,
        u")"_s,
        u"AND    UPPER(rolname) LIKE UPPER(:rolname)"_s,
    };
    // The pieces carry no blank at their ends, so without this one the words of neighbouring
    // pieces would run together.
    for (const QString &piece : pieces)
        sql += u' ' + piece;
    return sql;
}

// Uses the joins and the role filter of StatementListSQL but takes no search text, so only
// :datname and :rolname are bound.
QString StatementTextsSQL()
{
    return u" SELECT s.query FROM public.pg_stat_statements s LEFT OUTER JOIN pg_roles r ON r.oid = s.userid"
           " LEFT OUTER JOIN pg_database d ON d.oid = s.dbid WHERE 0 = 0 AND datname = :datname"
           " AND UPPER(rolname) LIKE UPPER(:rolname)"_s;
}

QString StatementTimeText(double Seconds)
{
    // QString::number writes a point whatever the locale, so the separator is replaced afterwards:
    // 1234.5 gives "1234.500000", or "1234,500000" with a comma.
    QString text = QString::number(Seconds, 'f', 6);
    if (FormatSettings.DecimalSeparator != QChar() && FormatSettings.DecimalSeparator != u'.')
        text.replace(u'.', FormatSettings.DecimalSeparator);
    return text;
}

void CheckStatStatements(TfrmObject *Conn)
{
    TDBQuery *query = Conn->OpenSQL(StatStatementsCheckSQL());
    const bool found = !query->Eof();
    // Closed before the result is judged, because Abort leaves the function and nothing after it
    // would run.
    query->Close();
    if (found)
        return;
    ShowMessageBox(u"pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。"_s,
                   MB_OK | MB_ICONWARNING);
    Abort();
}

// Clearing and refilling changes the combo's current index, so slots connected to its index
// signals can run while the list is still incomplete.
void LoadStatUserList(QComboBox *Combo, TfrmObject *Conn, const QString &UserName)
{
    Combo->clear();
    Combo->addItem(kAllUsers);
    TDBQuery *query = Conn->OpenSQL(StatUserListSQL());
    for (; !query->Eof(); query->Next())
        Combo->addItem(query->Fields(0)->AsString());
    query->Close();
    // Set before the name is looked up, so this choice remains when UserName is not among the
    // roles.
    Combo->setCurrentIndex(0);
    if (!UserName.isEmpty())
        SelectComboText(Combo, UserName);
}

// Compares message texts in Japanese and English; the same error in another server language counts
// as a real one. The cursor messages are tested in two parts because the cursor's name stands
// between them.
bool IsTolerableResetError(const QString &Message)
{
    return Message.contains(u"ERROR: 型voidにはバイナリ出力関数がありません"_s)
           || Message.contains(u"ERROR: no binary output function available for type void"_s)
           || (Message.contains(u"ERROR: カーソル"_s) && Message.contains(u"はすでに存在します"_s))
           || (Message.contains(u"ERROR: cursor"_s) && Message.contains(u"already exists"_s));
}

// False covers both a declined question and a failed reset, and the failure has then already been
// shown. The No button is the default, so a stray Enter clears nothing.
bool ResetStatStatements(TfrmObject *Conn)
{
    if (ShowMessageBox(u"pg_stat_statementsの情報をクリアしますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return false;
    try {
        Conn->OpenSQL(u"SELECT public.pg_stat_statements_reset()"_s);
        Conn->qryExec->Close();
    } catch (const std::exception &e) {
        const QString message = ExceptionMessage(e);
        // A tolerable error falls through to the success message below; any other is shown and
        // ends the call.
        if (!IsTolerableResetError(message)) {
            ShowMessageBox(u"エラーが発生しました。\r\n"_s + message, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    ShowMessageBox(u"クリアしました。"_s, MB_OK | MB_ICONINFORMATION);
    return true;
}

void ShowStatementPlan(TfrmObject *Conn, const QString &Statement)
{
    TfrmSQL *window = TfrmSQL::Create(Conn);
    // The statistics hold $1, $2 ... in place of the statement's values: the plan asks
    // for them in the window's grid, as the index adviser does, instead of sending none.
    if (auto *plan = qobject_cast<TfraExplan *>(window->fraExplan))
        plan->qryPlan->SetNumberedParams(true);
    // The text and the plan mode must be in place before the execution starts. setChecked does not
    // emit clicked, so the click handler is called by hand.
    window->txtSQL->SetText(Statement);
    window->btnExplan->setChecked(true);
    window->btnExplanClick();
    window->actExecExecute();
}

// Raises both texts on every call, which suits a single question; BuildAccessMatrix applies the
// same rules to many tables without repeating that work.
bool TableNameInQuery(const QString &TableName, const QString &Statement)
{
    return tableNameInUpper(asciiUpper(TableName), asciiUpper(Statement));
}

QList<TAccessRow> BuildAccessMatrix(const QStringList &Tables, const QStringList &Statements)
{
    // Plain names are found through each statement's names, read once; a name holding a
    // delimiter is searched for in the upper-case texts.
    QHash<QString, QList<int>> plain;
    QList<int> special;
    QStringList upperTables;
    upperTables.reserve(Tables.size());
    for (int t = 0; t < int(Tables.size()); ++t) {
        upperTables.append(asciiUpper(Tables[t]));
        if (hasDelimiter(upperTables[t]))
            special.append(t);
        else
            plain[upperTables[t]].append(t);
    }
    // For each table, the indexes of the statements naming it, ascending and without repeats; the
    // order of the rows follows from this.
    QList<QList<int>> statementsOf(Tables.size());
    // The marks of one statement. An entry is appended for every statement, even one without
    // marks, so marks[s] always belongs to Statements[s].
    struct TMarks {
        bool C, R, U, D;
    };
    QList<TMarks> marks;
    marks.reserve(Statements.size());
    QStringList upperStatements;
    for (int s = 0; s < int(Statements.size()); ++s) {
        const QString upper = asciiUpper(Statements[s]);
        const QString trimmed = upper.trimmed();
        // The words are looked for anywhere in the text, so one statement can carry several marks:
        // INSERT INTO T1 SELECT gives C and R.
        marks.append({trimmed.contains(u"INSERT"_s), trimmed.contains(u"SELECT"_s), trimmed.contains(u"UPDATE"_s),
                      trimmed.contains(u"DELETE"_s)});
        // Filled only when a table needs the text search, and then before the skip below, so its
        // indexes stay equal to those of Statements.
        if (!special.isEmpty())
            upperStatements.append(upper);
        const TMarks &m = marks.last();
        if (!(m.C || m.R || m.U || m.D))
            continue;
        for (const QString &name : matchedNames(upper)) {
            const auto it = plain.constFind(name);
            if (it == plain.cend())
                continue;
            // One upper-case name can stand for several tables, such as t1 and T1. A statement may
            // name a table twice, and since s only rises, comparing with the last entry is enough
            // to keep it single.
            for (int t : *it)
                if (statementsOf[t].isEmpty() || statementsOf[t].last() != s)
                    statementsOf[t].append(s);
        }
    }
    // These tables are not in the hash, so their lists start empty here, and each statement is
    // tried once; no test for repeats is needed.
    for (int t : special)
        for (int s = 0; s < int(Statements.size()); ++s) {
            const TMarks &m = marks[s];
            if ((m.C || m.R || m.U || m.D) && tableNameInUpper(upperTables[t], upperStatements[s]))
                statementsOf[t].append(s);
        }
    QList<TAccessRow> rows;
    // The rows carry the table name and statement as passed in, not their upper-case forms.
    for (int t = 0; t < int(Tables.size()); ++t)
        for (int s : statementsOf[t]) {
            const TMarks &m = marks[s];
            rows.append({Tables[t], m.C, m.R, m.U, m.D, Statements[s]});
        }
    return rows;
}
