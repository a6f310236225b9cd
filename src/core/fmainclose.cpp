// The frame's shut-down and the one question every close asks before work is lost:
// every child is asked first, then the connection windows close, then the layout, the
// settings and the SQL history index are written.
#include "core/fmain.h"

#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/kteditorprop.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqltext.h"
#include "platform/folders.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QScopeGuard>

namespace {

// An edit not posted in a grid over one of Queries. A value still in a cell's editor
// counts: the grids hand it to the record first. One the field refuses is an edit all
// the same.
bool holdsUnpostedEdit(const QList<TDBQuery *> &Queries)
{
    for (TDBQuery *query : Queries) {
        if (query->State() != dsEdit && query->State() != dsInsert)
            continue;
        bool modified = true;
        try {
            query->UpdateRecord();
            modified = query->Modified();
        } catch (const std::exception &) {
        }
        if (modified)
            return true;
    }
    return false;
}

// A statement whose rows are still being read, which a stop would cancel and so undo
// what it changed: asked about before it is stopped. One the session still waits on is a
// run's own, whose close asks in its own words.
bool stopUndoesWork(const TDBQuery *Query)
{
    return Query->Active() && !Query->FetchedAll() && Query->StopCancels() && Query->MayWrite()
        && !(Query->Connection() && Query->Connection()->Waiting());
}

} // namespace

bool TfrmMain::AskCloseQuery(TktMDIChild *Child)
{
    if (!FAsked)
        return Child->CloseQuery();
    if (FAsked->contains(Child))
        return true;
    FAsked->insert(Child);
    return Child->CloseQuery();
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // A close that comes while a statement waits (another session holds a lock) would
    // free the windows and sessions the wait's callers still stand on: the wait stops
    // first, as with Esc, its callers roll back, and the close comes again once they
    // have returned.
    if (DeferCloseDuringWait(*this)) {
        e->ignore();
        return;
    }
    // Asked before the windows are: a window that agreed to close lets go of its results.
    QList<TktDBForm *> forms;
    for (int i = 0; i < cmbDBName->count(); ++i)
        if (TktDBForm *form = ConnectionOfBoxItem(cmbDBName, i))
            forms.append(form);
    if (!discardConfirmed({this}, forms)) {
        e->ignore();
        return;
    }
    // Every child may refuse, in child order; a window the connection window answered
    // for is not asked again.
    {
        QSet<TktMDIChild *> asked;
        FAsked = &asked;
        const auto done = qScopeGuard([this] { FAsked = nullptr; });
        for (TktMDIChild *child : MDIChildList()) {
            if (!AskCloseQuery(child)) {
                e->ignore();
                return;
            }
        }
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

bool TfrmMain::DiscardConfirmed(TktMDIChild *Window)
{
    QList<QObject *> roots;
    QList<TktDBForm *> forms;
    QList<TktMDIChild *> closing{Window};
    for (qsizetype i = 0; i < closing.size(); ++i) {
        roots.append(closing[i]);
        if (auto *form = qobject_cast<TktDBForm *>(closing[i]))
            forms.append(form);
        closing.append(closing[i]->OwnedWindows());
    }
    return discardConfirmed(roots, forms);
}

bool TfrmMain::discardConfirmed(const QList<QObject *> &Roots, const QList<TktDBForm *> &Forms)
{
    QSet<const TDBConnection *> ending;
    for (TktDBForm *form : Forms)
        if (TDBConnection *session = form->MainConnection())
            ending.insert(session);
    QList<TDBQuery *> queries;
    for (QObject *root : Roots)
        queries.append(root->findChildren<TDBQuery *>());
    // A grid of another window may edit rows of a session that ends.
    if (!ending.isEmpty()) {
        const QSet<TDBQuery *> found(queries.cbegin(), queries.cend());
        for (TDBQuery *query : findChildren<TDBQuery *>())
            if (ending.contains(query->Connection()) && !found.contains(query))
                queries.append(query);
    }
    return askDiscard(queries, Forms, TDiscardRoad::Close);
}

bool TfrmMain::RereadConfirmed(QObject *Root, const QList<const TDBQuery *> &RunAgain)
{
    const QList<TDBQuery *> queries = Root->findChildren<TDBQuery *>();
    if (!askDiscard(queries, {}, TDiscardRoad::Reread, RunAgain))
        return false;
    // Given up now, so that the read that follows has nothing more to ask.
    for (TDBQuery *query : queries)
        if (query->State() == dsEdit || query->State() == dsInsert)
            query->Cancel();
    return true;
}

bool TfrmMain::RunAgainConfirmed(const QList<const TDBQuery *> &RunAgain)
{
    return askDiscard({}, {}, TDiscardRoad::Reread, RunAgain);
}

bool TfrmMain::askDiscard(const QList<TDBQuery *> &Queries, const QList<TktDBForm *> &Forms, TDiscardRoad Road,
                          const QList<const TDBQuery *> &RunAgain)
{
    QStringList lines;
    // An edit not posted is lost whatever the auto-commit: only a post would write it.
    if (holdsUnpostedEdit(Queries))
        lines.append(QStringLiteral("確定していないデータの編集があります。"));
    for (TktDBForm *form : Forms) {
        const TDBConnection *session = form->MainConnection();
        if (session && session->Connected() && session->TransactionStatus() == TDBTxStatus::Failed)
            lines.append(form->TransactionCaption()
                         + QStringLiteral(" のトランザクションはエラーで中断されています。コミットしていない変更はコミットできず、失われます。"));
        else if (form->TransactionHoldsWork())
            lines.append(form->TransactionCaption() + QStringLiteral(" のトランザクションに、コミットしていない変更があります。"));
    }
    // A close stops what its windows still read as a new Run does, and undoes the same: the
    // statements their results show, which learn what they may write. A run the session
    // still waits on, and a debugger's own reads, their run's close asks about.
    QList<TDBQuery *> reading;
    for (TDBQuery *query : Queries)
        if (stopUndoesWork(query) && (Road != TDiscardRoad::Close || query->LearnWrites())) {
            reading.append(query);
            lines.append(StopQuestionText(query->SQL(), query->StopSurelyUndoes()));
        }
    const bool discards = !lines.isEmpty();
    // Run again, such a statement makes its changes once more, whatever became of the first
    // run's; the locks it takes again are those it held.
    for (const TDBQuery *query : RunAgain)
        if (query->MayWrite(false))
            lines.append(QStringLiteral("次の文をもう一度実行します。この文はデータを変更する可能性があり、"
                                        "実行すると、その変更がもう一度行われます。\n  ")
                         + AbbreviatedStatement(query->SQL()));
    if (lines.isEmpty())
        return true;
    lines.append(Road == TDiscardRoad::Close ? QStringLiteral("終了すると、これらの変更は破棄されます。終了しますか？")
                 : !discards                 ? QStringLiteral("もう一度実行しますか？")
                 : reading.isEmpty()         ? QStringLiteral("続けると、この編集は破棄されます。続けますか？")
                                             : QStringLiteral("続けると、これらの変更は破棄されます。続けますか？"));
    if (ShowMessageBox(lines.join(QLatin1Char('\n')), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return false;
    // Stopped now, so that their frames say what went back before the rows are put away.
    for (TDBQuery *query : std::as_const(reading))
        if (query->Active() && !query->FetchedAll())
            query->StopFetch();
    return true;
}

void TfrmMain::FormCloseQuery(bool &CanClose)
{
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (auto *form = qobject_cast<TktDBForm *>(children[i]))
            form->CloseWithoutQuery();
    CanClose = true;
}

void TfrmMain::FormClose()
{
    FHookInstalled = false;
    // Each step on its own: one that fails loses nothing of the others, and nothing
    // keeps the program from ending. What failed is told once, at the end.
    QStringList failures;
    const auto step = [&failures](const QString &what, const std::function<void()> &run) {
        try {
            run();
        } catch (const std::exception &e) {
            failures << what + u'\n' + ExceptionMessage(e);
        } catch (...) {
            failures << what;
        }
    };
    const QString settingsFailed = QStringLiteral("設定を保存できませんでした。");
    step(settingsFailed, [this] { SaveFormLayout(); });
    step(settingsFailed, [this] {
        storeShortcuts();
        if (prpEditor)
            prpEditor->SaveEditorSettings();
        SaveSettings();
    });
    // What the windows stored on their way out (layouts, the tree's display choice) and
    // could not write waits in the store; SaveSettings wrote it when it could.
    if (failures.isEmpty() && Registry.hive().hasPendingChanges() && !Registry.hive().flushQuietly())
        failures << settingsFailed + u'\n' + Registry.hive().writeError();
    step(QStringLiteral("SQL 履歴の一覧を保存できませんでした。"), [this] { saveSQLLog(); });
    if (failures.isEmpty())
        return;
    failures.removeDuplicates();
    for (const QString &failure : std::as_const(failures))
        qWarning("%s", qPrintable(failure));
    ShowMessageBox(failures.join(QStringLiteral("\n\n")), MB_OK | MB_ICONWARNING);
}

void TfrmMain::loadSQLLog()
{
    SQLLogList.clear();
    try {
        SQLLogList = LoadLinesFromFile(Option.TempDir + QStringLiteral("SQLLOG.IDX"));
    } catch (const EFileError &) {
        // No history yet.
    }
}

void TfrmMain::saveSQLLog()
{
    if (!ForceFolder(Option.TempDir))
        throw EFileError(QStringLiteral("フォルダ %1 を作成できません。").arg(Option.TempDir));
    SaveLinesToFile(Option.TempDir + QStringLiteral("SQLLOG.IDX"), SQLLogList);
}
