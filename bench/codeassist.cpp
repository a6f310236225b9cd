// Code completion of the SQL editor, two figures:
// - the completion list with 20,000 candidates: the time per keystroke typed into the
//   list (the prefix filter over every candidate, the first 100 shown, the character
//   passed on to the editor), beside Qt's own completer (QCompleter with its popup)
//   filtering the same names by the same prefixes in the same run;
// - on the test server (scripts/pgtestserver.sh -- build/bench/bench_codeassist), from
//   the "." keystroke to the list on screen with a 1 MB text in the editor, for a table
//   and for an alias, beside raw libpq running the same catalog queries; and the first list
//   after the user's commit (auto-commit off: an insert, a COMMIT, then the "."), beside
//   raw libpq running the insert, the commit and the same catalog queries.
//   With "firstafter" alone: one line of that figure's median, for a driver that alternates
//   the program's builds.
#include "benchsupport.h"

#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "sqlwork/codeassist.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCandidates = 20000;
constexpr int kRounds = 5;

QStringList MakeNames()
{
    QRandomGenerator rng(20240611);
    static const char* const parts[] = {"emp", "dept", "sal", "order", "item", "cust", "ka", "to", "ri", "ne", "log", "tmp"};
    QStringList names;
    names.reserve(kCandidates);
    for (int i = 0; i < kCandidates; ++i) {
        QString name;
        const int count = 2 + int(rng.bounded(3));
        for (int p = 0; p < count; ++p) {
            if (p)
                name += u'_';
            name += QString::fromLatin1(parts[rng.bounded(12)]);
        }
        name += QString::number(i);
        // A share of the names in upper or mixed case, as catalogs of old hold them.
        if (i % 5 == 0)
            name = name.toUpper();
        else if (i % 7 == 0)
            name[0] = name[0].toUpper();
        names.append(name);
    }
    return names;
}

// The words typed one character after another; each prefix is one keystroke.
const QStringList kWords = {"emp_sal", "order_item", "cust_log", "KA_TO", "ri_ne_tmp"};

// A shown window around one editor, which asks the window for completion.
class EditorHost : public QWidget, public TCodeAssistOwner {
public:
    EditorHost()
    {
        auto* layout = new QVBoxLayout(this);
        Memo = new TktMemo(this);
        layout->addWidget(Memo);
        resize(800, 600);
        show();
        QApplication::setActiveWindow(this);
        Memo->setFocus();
        QApplication::processEvents();
    }
    TktMemo* Memo;
};

class Host : public EditorHost {
public:
    explicit Host(const QStringList& names) : Names(names) {}
    void WMKtCodeAssist(TEditor* sender, int x, int y) override
    {
        auto* memo = static_cast<TktMemo*>(sender);
        if (memo->CodeAssist)
            return;
        auto* list = new TktCodeAssist(memo, this, x, y);
        memo->CodeAssist = list;
        list->AddColumn(QStringLiteral("オブジェクト名"), memo->CASize.ColumnWidth[0]);
        list->AddColumn(QStringLiteral("タイプ"), memo->CASize.ColumnWidth[1]);
        list->CaptionList = Names;
        list->SubItemList = QStringList(Names.size(), QStringLiteral("TABLE"));
        list->ImageList = QList<int>(Names.size(), -1);
        list->ShowItems();
        list->Present();
    }
    QStringList Names;
};

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// ---- From the keystroke to the list, on the server ----------------------------------------

constexpr int kServerRounds = 21;

class ServerHost : public EditorHost {
public:
    explicit ServerHost(TDBConnection& db) : Query(&db, this) {}
    void WMKtCodeAssist(TEditor*, int x, int y) override
    {
        TCodeAssistRequest r;
        r.Editor = Memo;
        r.Window = this;
        r.Query = &Query;
        r.X = x;
        r.Y = y;
        r.DBVer = Query.Connection()->ServerVersion();
        r.Schema = QStringLiteral("bench_ca");
        ShowCodeAssist(r);
    }
    TDBQuery Query;
};

// About 1 MB of statements, then the line typed on. They end in separator lines (";"
// alone), in a ";" at the end of their last line, or not at all (one statement).
enum class Ending { SeparatorLine, Semicolon, None };
QString MegabyteText(Ending ending, const QString& last)
{
    QString text;
    const QString statement = QStringLiteral("SELECT e.id, e.name, d.dname FROM bench_ca.emp e, bench_ca.dept d\r\n"
                                             " WHERE e.dept_id = d.id AND e.name LIKE 'x%'");
    const QString end = ending == Ending::SeparatorLine ? QStringLiteral("\r\n;\r\n")
        : ending == Ending::Semicolon                   ? QStringLiteral(";\r\n")
                                                        : QStringLiteral("\r\n");
    while (text.size() < 1000000)
        text += statement + end;
    return text + last;
}

// Milliseconds from the "." typed at the end of the text to the list painted; `before` runs
// ahead of each keystroke, outside the time.
std::vector<double> TimeKeystroke(ServerHost& host, const QString& text, int expectedItems,
                                  const std::function<void(int)>& before = {})
{
    std::vector<double> times;
    host.Memo->Lines()->SetText(text);
    for (int round = 0; round < kServerRounds; ++round) {
        if (before)
            before(round);
        host.Memo->SetSel(int(text.size()), int(text.size()));
        host.Memo->setFocus();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        Key(host.Memo, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
        QApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
        TktCodeAssist* list = host.Memo->CodeAssist;
        if (!list || list->topLevelItemCount() != expectedItems) {
            std::fprintf(stderr, "no list of %d items\n", expectedItems);
            std::exit(2);
        }
        host.Memo->CloseCodeAssist();
        // The "." again out of the text.
        host.Memo->Lines()->SetText(text);
    }
    return times;
}

// The same catalog queries through raw libpq: parameters as $n, texts as sent.
QByteArray Dollars(QString sql)
{
    int n = 0;
    for (const char* name : {":OWNER", ":TBLNM", ":VIWNM"})
        if (sql.contains(QLatin1String(name)))
            sql.replace(QLatin1String(name), QStringLiteral("$%1").arg(++n));
    return sql.toUtf8();
}

std::vector<double> TimeRaw(PGconn* conn, const QList<QByteArray>& statements, const char* relation,
                            const QList<QByteArray>& before = {})
{
    std::vector<double> times;
    for (int round = 0; round < kServerRounds; ++round) {
        for (const QByteArray& sql : before)
            PQclear(PQexec(conn, sql.constData()));
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray& sql : statements) {
            const char* values[] = {"bench_ca", relation};
            const int count = sql.contains("$2") ? 2 : 1;
            PGresult* r = PQexecParams(conn, sql.constData(), count, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                std::fprintf(stderr, "libpq: %s\n", PQresultErrorMessage(r));
                std::exit(2);
            }
            PQclear(r);
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

double Min(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void Print(const char* what, const std::vector<double>& ours, const std::vector<double>& peer)
{
    std::printf("  %s\n", what);
    std::printf("    ours (keystroke to list): median %.2f ms, min %.2f, max %.2f\n", Median(ours), Min(ours), Max(ours));
    std::printf("    raw libpq, same queries:  median %.2f ms, min %.2f, max %.2f\n", Median(peer), Min(peer), Max(peer));
    std::printf("    ratio ours / libpq:       median %.2f\n", Median(ours) / Median(peer));
}

const char* const kInsertDept = "INSERT INTO bench_ca.dept SELECT coalesce(max(id), 0) + 1, 'd' FROM bench_ca.dept";

// The first list after the user's commit: auto-commit off, an insert and a COMMIT of the
// user's, then the "." (the session's first read of its own since).
std::vector<double> TimeAfterCommit(TDBConnection& db, ServerHost& host)
{
    db.SetManualTransactions(true);
    std::vector<double> times =
        TimeKeystroke(host, MegabyteText(Ending::SeparatorLine, QStringLiteral("select emp")), 7, [&](int) {
            db.ExecSQL(QString::fromLatin1(kInsertDept));
            db.ExecSQL(QStringLiteral("COMMIT"));
        });
    db.SetManualTransactions(false);
    db.ExecSQL(QStringLiteral("DELETE FROM bench_ca.dept"));
    return times;
}

void ServerFigures(bool firstAfterOnly)
{
    TDBConnection db;
    try {
        bench::LayerConnect(db);
    } catch (const std::exception& e) {
        std::printf("Keystroke to list: no test server (%s)\n", e.what());
        return;
    }
    // The schema the names are looked up in, as a logon to it sets it.
    for (const char* sql : {"DROP SCHEMA IF EXISTS bench_ca CASCADE", "CREATE SCHEMA bench_ca",
                            "CREATE TABLE bench_ca.dept (id int PRIMARY KEY, dname text)",
                            "CREATE TABLE bench_ca.emp (id int PRIMARY KEY, name varchar(40), salary numeric(10,2),"
                            " dept_id int, hired date, note text)",
                            "SET search_path TO bench_ca"})
        db.ExecSQL(QString::fromLatin1(sql));
    const auto drop = qScopeGuard([&db] { db.ExecSQL(QStringLiteral("DROP SCHEMA bench_ca CASCADE")); });
    PGconn* raw = PQconnectdb(bench::rawConnInfo().constData());
    if (PQstatus(raw) != CONNECTION_OK) {
        std::printf("Keystroke to list: raw libpq cannot connect\n");
        return;
    }
    const int version = db.ServerVersion();
    const QByteArray table = Dollars(CodeAssistProbeSQL(TCodeAssistProbe::Table, version, false));
    const QByteArray view = Dollars(CodeAssistProbeSQL(TCodeAssistProbe::View, version, false));
    const QByteArray columns = Dollars(CodeAssistColumnsSQL(version));
    const QByteArray keys = Dollars(CodeAssistKeyColumnsSQL());

    ServerHost host(db);
    if (firstAfterOnly) {
        std::printf("firstafter %.3f\n", Median(TimeAfterCommit(db, host)));
        PQfinish(raw);
        return;
    }
    std::printf("Keystroke to list on the server, 1 MB in the editor, %d rounds\n", kServerRounds);
    const QString aliasLine = QStringLiteral("select * from bench_ca.emp e where e");
    // "emp.": the table probe finds it; its columns and key follow.
    Print("\"emp.\" (a table), statements separated by \";\" lines",
          TimeKeystroke(host, MegabyteText(Ending::SeparatorLine, QStringLiteral("select emp")), 7),
          TimeRaw(raw, {table, columns, keys}, "emp"));
    // "e.": no table or view of that name; the statement around the caret gives it to emp.
    Print("\"e.\" (an alias), statements separated by \";\" lines",
          TimeKeystroke(host, MegabyteText(Ending::SeparatorLine, aliasLine), 7),
          TimeRaw(raw, {table, view, columns, keys}, "e"));
    Print("\"e.\" (an alias), statements ending in \";\"",
          TimeKeystroke(host, MegabyteText(Ending::Semicolon, aliasLine), 7),
          TimeRaw(raw, {table, view, columns, keys}, "e"));
    // The whole megabyte is one statement: the alias comes from parsing all of it.
    Print("\"e.\" (an alias), the whole megabyte one statement",
          TimeKeystroke(host, MegabyteText(Ending::None, aliasLine), 7),
          TimeRaw(raw, {table, view, columns, keys}, "e"));
    const std::vector<double> afterCommit = TimeAfterCommit(db, host);
    const std::vector<double> rawAfterCommit =
        TimeRaw(raw, {table, columns, keys}, "emp", {QByteArray("BEGIN; ") + kInsertDept + "; COMMIT"});
    PQclear(PQexec(raw, "DELETE FROM bench_ca.dept"));
    Print("\"emp.\" (a table), the first list after the user's COMMIT (auto-commit off)", afterCommit, rawAfterCommit);
    PQfinish(raw);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "firstafter") == 0) {
        ServerFigures(true);
        return 0;
    }
    const QStringList names = MakeNames();

    // Ours: each character typed into the open list, painted before the next.
    std::vector<double> ours;
    std::vector<double> opening;
    int shownAtStart = 0;
    {
        Host host(names);
        for (int round = 0; round < kRounds; ++round) {
            for (const QString& word : kWords) {
                host.Memo->Lines()->SetText(QString());
                host.Memo->setFocus();
                QElapsedTimer timer;
                timer.start();
                Key(host.Memo, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
                QApplication::processEvents();
                opening.push_back(timer.nsecsElapsed() / 1e6);
                TktCodeAssist* list = host.Memo->CodeAssist;
                if (!list)
                    return 1;
                shownAtStart = list->topLevelItemCount();
                for (QChar c : word) {
                    timer.restart();
                    Key(list, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                    QApplication::processEvents();
                    ours.push_back(timer.nsecsElapsed() / 1e6);
                    if (!host.Memo->CodeAssist)
                        break;
                }
                if (host.Memo->CodeAssist)
                    Key(host.Memo->CodeAssist, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)));
                QApplication::processEvents();
            }
        }
    }

    // The peer: Qt's completer over the same names, its popup shown for each prefix.
    std::vector<double> peer;
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        layout->addWidget(edit);
        window.resize(800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        QStringListModel model(names);
        QCompleter completer(&model);
        completer.setCaseSensitivity(Qt::CaseInsensitive);
        completer.setMaxVisibleItems(10);
        completer.setWidget(edit);
        for (int round = 0; round < kRounds; ++round) {
            for (const QString& word : kWords) {
                for (int n = 1; n <= word.size(); ++n) {
                    QElapsedTimer timer;
                    timer.start();
                    completer.setCompletionPrefix(word.left(n));
                    completer.complete();
                    QApplication::processEvents();
                    peer.push_back(timer.nsecsElapsed() / 1e6);
                }
                completer.popup()->hide();
                QApplication::processEvents();
            }
        }
    }

    std::printf("Completion list, %d candidates, %d keystrokes (%d rounds of %lld words)\n", kCandidates,
                static_cast<int>(ours.size()), kRounds, static_cast<long long>(kWords.size()));
    std::printf("  list opened (all candidates pass, %d shown): median %.3f ms, max %.3f ms\n", shownAtStart,
                Median(opening), Max(opening));
    std::printf("  per keystroke, ours:      median %.3f ms, max %.3f ms\n", Median(ours), Max(ours));
    std::printf("  per prefix, QCompleter:   median %.3f ms, max %.3f ms\n", Median(peer), Max(peer));
    std::printf("  ratio ours / QCompleter:  median %.2f, max %.2f\n", Median(ours) / Median(peer),
                Max(ours) / Max(peer));
    ServerFigures(false);
    return 0;
}
