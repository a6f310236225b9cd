// The connection window's shared part and the logon hand-over.
#include "core/ktdbform.h"

#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqltext.h"
#include "platform/db/serverfeature.h"

#include <QComboBox>

#include <algorithm>

TktDBForm::TktDBForm(QObject *AOwner)
    : TktMDIChild(AOwner, true)
{
    // The user may close the connection while a statement waits on it (a lock held
    // elsewhere, a long query): its close asks, as for any wait, instead of being lost.
    AllowCloseDuringWait(this);
}

TktDBForm::~TktDBForm()
{
    LeaveFrame();
}

TRecParam TktDBForm::RecParam() const
{
    return MakeRecParam(ConnectionParam(QStringLiteral("Server")), ConnectionParam(QStringLiteral("Database")),
                        ConnectionParam(QStringLiteral("MetaDefSchema")), ConnectionParam(QStringLiteral("Port")),
                        ConnectionParam(QStringLiteral("User_Name")), ConnectionParam(QStringLiteral("Password")));
}

bool TktDBForm::CommitWork()
{
    TDBConnection *session = MainConnection();
    // A lost session knows no transaction any more; the session says what became of it.
    if (!session || (!session->InTransaction() && !session->TransactionLost()))
        return false;
    session->CommitWork();
    return true;
}

bool TktDBForm::RollbackWork()
{
    TDBConnection *session = MainConnection();
    if (!session || (!session->InTransaction() && !session->TransactionLost()))
        return false;
    session->RollbackWork();
    return true;
}

bool TktDBForm::TransactionHoldsWork()
{
    TDBConnection *session = MainConnection();
    if (!session || !session->Connected() || session->Waiting()
        || session->TransactionStatus() != TDBTxStatus::InTransaction)
        return false;
    // Before 9.6 the server cannot tell: an open transaction counts as work.
    if (DBVer > 0 && !ServerHas(TServerFeature::TransactionIdIfAssigned, DBVer))
        return true;
    try {
        if (session->Busy()) {
            // A statement's rows are still being read: a statement of the session's own would
            // read all of them first, and a stop the question may offer would then undo
            // nothing. The second session of the logon reads the session's transaction id off
            // the server's view of its sessions instead.
            const TDBConnection::TOwnReads apart(session, true);
            return session->ExecSQLScalar(QStringLiteral("SELECT backend_xid IS NOT NULL FROM pg_catalog.pg_stat_activity"
                                                         " WHERE pid = :PID"),
                                          {session->BackendPID()})
                       .toString()
                != QLatin1String("f");
        }
        return !session->ExecSQLScalar(QStringLiteral("SELECT txid_current_if_assigned()")).isNull();
    } catch (const std::exception &) {
        return true;
    }
}

QString TktDBForm::TransactionCaption() const
{
    const QString user = ConnectionParam(QStringLiteral("User_Name"));
    const QString database = ConnectionParam(QStringLiteral("Database"));
    // Another connection as the same user to a database of that name (another server,
    // or the same one by another host name) is told apart by where it goes.
    bool alike = false;
    if (frmMain)
        for (int i = 0; i < frmMain->cmbDBName->count() && !alike; ++i) {
            const TktDBForm *other = ConnectionOfBoxItem(frmMain->cmbDBName, i);
            alike = other && other != this && other->ConnectionParam(QStringLiteral("User_Name")) == user
                && other->ConnectionParam(QStringLiteral("Database")) == database;
        }
    const QString where = alike ? QStringLiteral("/") + ConnectionParam(QStringLiteral("Server")) + QStringLiteral(":")
                                      + ConnectionParam(QStringLiteral("Port"))
                                : QString();
    return QStringLiteral("[ ") + user + QStringLiteral(" @ ") + database + where + QStringLiteral(" ]");
}

void TktDBForm::RunOwnUnit(const std::function<void()> &Work)
{
    RunOwnUnit(MainConnection(), Work);
}

void TktDBForm::RunOwnUnit(TDBConnection *connection, const std::function<void()> &Work)
{
    // The road of the program's own reads already leaves nothing in the transaction: each
    // read goes back by itself, with its locks, which a unit released around it would keep.
    if (!connection || !connection->InTransaction() || connection->InOwnReads()) {
        Work();
        return;
    }
    connection->StartTransaction();
    try {
        Work();
    } catch (...) {
        connection->Rollback();
        throw;
    }
    connection->Commit();
}

void TktDBForm::ReadPresentState(TDBConnection *connection, const std::function<void()> &Read)
{
    // Outside a transaction every statement is a transaction of its own and reads the
    // present; a failed transaction without a second session refuses the read, and the
    // server says so.
    const TDBConnection::TOwnReads own(connection);
    if (!connection || connection->OwnReadsElsewhere()
        || connection->TransactionStatus() != TDBTxStatus::InTransaction) {
        Read();
        return;
    }
    // The server keeps the activity and statistics views as a transaction first read them
    // until it ends. Rolling the savepoint back also lets go of the locks the read took
    // on the views and catalogs, which the user's transaction would otherwise hold.
    connection->StartTransaction();
    try {
        connection->ExecSQL(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        Read();
    } catch (...) {
        connection->Rollback();
        throw;
    }
    connection->Rollback();
}

QString TransactionNote(const std::exception &Error, const QString &What)
{
    const auto *db = dynamic_cast<const EDBError *>(&Error);
    if (!db)
        return {};
    QStringList notes;
    if (db->SQLState() == QLatin1String("2D000")) {
        QString text = QStringLiteral("このプロシージャは内部で COMMIT または ROLLBACK を行うため、開いているトランザクションの中では実行できません。");
        if (!Option.UpdateToCommit)
            text += QStringLiteral("「編集時に自動的に COMMIT する」がオフの間は、接続のトランザクションが常に開いています。");
        notes.append(text);
    }
    switch (db->TxOutcome()) {
    case TDBTxOutcome::Undone:
        notes.append(UndoneWorkText(What));
        break;
    case TDBTxOutcome::Aborted:
        notes.append(QStringLiteral("このエラーでトランザクションが中断されました。前回のコミット以降のこの接続の変更はコミットできず、"
                                    "失われます。ファイル → ロールバック でトランザクションを終えるまで、この接続の文はすべて拒否されます。"));
        break;
    case TDBTxOutcome::RolledBack:
        // A COMMIT answered by a rollback says so in its own message.
        if (db->Message() != dbmsg::rolledBack())
            notes.append(QStringLiteral("このエラーでトランザクションは終わり、ロールバックされました。"));
        notes.append(RolledBackWorkText(db->AbortedBy()));
        break;
    case TDBTxOutcome::None:
        break;
    }
    return notes.join(QLatin1Char('\n'));
}

QString UndoneWorkText(const QString &What)
{
    return What + QStringLiteral("による変更を取り消しました。それより前の変更はトランザクションに残っています（まだコミットされていません）。");
}

QString RolledBackWorkText(const QString &Culprit)
{
    if (Culprit.isEmpty())
        return UncommittedWorkLostText();
    return QStringLiteral("トランザクションは次の文のエラーで中断されていたため、サーバは COMMIT の代わりに"
                          "ロールバックしました。\n  ")
        + AbbreviatedStatement(Culprit) + QStringLiteral("\n") + UncommittedWorkLostText();
}

QString RolledBackStatusText(const QString &Caption)
{
    return Caption + QStringLiteral(" のトランザクションはコミットされず、ロールバックされました。");
}

QString AbbreviatedStatement(const QString &Statement)
{
    QString statement = Statement.simplified();
    if (statement.size() > 200)
        statement = statement.left(199) + QChar(0x2026);
    return statement;
}

QString StoppedReadText(const QString &What, bool Pending)
{
    const QString text = What + QStringLiteral("は結果の読み込みの途中で止めたため、");
    return Pending ? text + UndoneWorkText(QStringLiteral("この文"))
                   : text + QStringLiteral("この文による変更を取り消しました") + SequenceStepsStayText() + QStringLiteral("。");
}

QString StoppedCommittedText(const QString &What)
{
    return What + QStringLiteral("は結果の読み込みの途中で止めましたが、サーバはこの文の実行を終えていたため、"
                                 "この文による変更はコミットされています。");
}

QString SequenceStepsStayText()
{
    // No rollback takes back what a sequence gave (nextval, a serial column's default).
    return QStringLiteral("（シーケンスの値の進みは戻りません）");
}

QString StopQuestionText(const QString &Statement, bool Surely)
{
    const QString lead = QStringLiteral("次の文は結果を読み込んでいる途中です。");
    const QString tail = QStringLiteral("\n  ") + AbbreviatedStatement(Statement);
    if (Surely)
        return lead + QStringLiteral("止めると、この文による変更は取り消されます") + SequenceStepsStayText()
            + QStringLiteral("。") + tail;
    // Outside a transaction the server commits the statement as soon as it has run it, which
    // may be long before the last of its rows has been read here.
    return lead + QStringLiteral("止めると、サーバがまだこの文を実行していれば、この文による変更は取り消されます")
        + SequenceStepsStayText()
        + QStringLiteral("。サーバが実行を終えていれば、変更はすでにコミットされていて、取り消されません。") + tail;
}

QString AbortedTransactionText(const QString &Caption)
{
    return Caption + QStringLiteral(" のトランザクションはエラーで中断されています。コミットしていない変更は失われます。"
                                    "ファイル → ロールバック で終えてください。");
}

QString PendingDDLText()
{
    return QStringLiteral("変更はまだコミットされていません。コミットかロールバックをするまで、変更したオブジェクトは"
                          "ロックされたままで、それを使う他のセッションは待たされます（ファイル → コミット / ロールバック）。");
}

QString EditFailedNote(const TDBQuery *DataSet, const std::exception &Error)
{
    const auto *db = dynamic_cast<const EDBError *>(&Error);
    TDBConnection *session = DataSet ? DataSet->Connection() : nullptr;
    if (!db || !session || db->IsSessionLost() || (db->Kind() != TDBErrorKind::Server && !db->IsCancelled()))
        return {};
    if (db->TxOutcome() != TDBTxOutcome::None)
        return {}; // the error's own text says it (ExceptionMessage)
    // A statement that failed outside a savepoint leaves the transaction failed; one that
    // leaves it open and sound went back alone.
    if (!session->Connected() || session->TransactionStatus() != TDBTxStatus::InTransaction)
        return {};
    return UndoneWorkText(QStringLiteral("この操作"));
}

QString EditWrittenStatusText(const TDBConnection *Session)
{
    if (!Session || !Session->Connected())
        return {};
    const TktDBForm *form = ConnectionFormOf(Session);
    const QString caption = form ? form->TransactionCaption() + QLatin1Char(' ') : QString();
    switch (Session->TransactionStatus()) {
    case TDBTxStatus::Idle:
        return caption + QStringLiteral("レコードの変更をコミットしました。");
    case TDBTxStatus::InTransaction:
        return caption + QStringLiteral("レコードの変更はまだコミットされていません（ファイル → コミット で確定、"
                                        "ロールバック で取り消します）。");
    default:
        return {};
    }
}

TktDBForm *ConnectionFormOf(const TDBConnection *Session)
{
    if (!frmMain || !Session)
        return nullptr;
    for (int i = 0; i < frmMain->cmbDBName->count(); ++i)
        if (TktDBForm *form = ConnectionOfBoxItem(frmMain->cmbDBName, i); form && form->MainConnection() == Session)
            return form;
    return nullptr;
}

void FillConnectionBox(QComboBox *Box, int Style)
{
    QSignalBlocker block(Box);
    Box->clear();
    if (!frmMain)
        return;
    const QComboBox *source = frmMain->cmbDBName;
    for (int i = 0; i < source->count(); ++i)
        if (TktDBForm *form = ConnectionOfBoxItem(source, i))
            Box->addItem(RecParamCaption(form->RecParam(), Style), QVariant::fromValue<QObject *>(form));
}

TktDBForm *ConnectionOfBoxItem(const QComboBox *Box, int Index)
{
    if (Index < 0 || Index >= Box->count())
        return nullptr;
    return qobject_cast<TktDBForm *>(Box->itemData(Index).value<QObject *>());
}

int IndexOfConnection(const QComboBox *Box, const TktDBForm *Form)
{
    if (!Form)
        return -1;
    for (int i = 0; i < Box->count(); ++i)
        if (Box->itemData(i).value<QObject *>() == Form)
            return i;
    return -1;
}

int RefillConnectionBox(QComboBox *Box, int Style, const TktDBForm *Form)
{
    FillConnectionBox(Box, Style);
    const int index = IndexOfConnection(Box, Form);
    QSignalBlocker block(Box);
    Box->setCurrentIndex(index);
    return index;
}

namespace {

// A server's name as far as it tells servers apart: a host name up to its first dot;
// an address whole; none is the local socket.
QString shortServer(const QString &Server)
{
    if (Server.isEmpty() || Server.startsWith(QLatin1Char('/')))
        return QStringLiteral("socket");
    const bool address = Server.contains(QLatin1Char(':'))
                         || std::all_of(Server.begin(), Server.end(),
                                        [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); });
    return address ? Server : Server.section(QLatin1Char('.'), 0, 0);
}

QString elided(const QString &Text, qsizetype Room)
{
    return Text.size() <= Room ? Text : Text.left(std::max<qsizetype>(Room - 1, 0)) + QChar(0x2026);
}

} // namespace

QStringList ConnectionTaskCaptions(const QList<TRecParam> &Connections)
{
    constexpr qsizetype room = 12;   // a task button's standard characters
    QStringList heads, tails;
    for (const TRecParam &c : Connections) {
        bool user = false, server = false, port = false, schema = false;
        for (const TRecParam &o : Connections) {
            if (&o == &c || o.strDB != c.strDB)
                continue;
            user = user || o.strUserNm != c.strUserNm;
            server = server || shortServer(o.strServer) != shortServer(c.strServer);
            port = port || o.strPort != c.strPort;
            schema = schema || o.strSchema != c.strSchema;
        }
        heads.append((user ? c.strUserNm + QLatin1Char('/') : QString()) + c.strDB);
        tails.append((server ? QLatin1Char('@') + shortServer(c.strServer) : QString())
                     + (port ? QLatin1Char(':') + c.strPort : QString())
                     + (schema ? QLatin1Char('.') + c.strSchema : QString()));
    }
    // What tells the connections apart is the tail: the database's name gives way first.
    const auto caption = [&](qsizetype i, qsizetype Room) {
        return elided(elided(heads[i], std::max<qsizetype>(Room - tails[i].size(), 3)) + tails[i], Room);
    };
    const auto same = [](const TRecParam &a, const TRecParam &b) {
        return a.strUserNm == b.strUserNm && a.strDB == b.strDB && shortServer(a.strServer) == shortServer(b.strServer)
               && a.strPort == b.strPort && a.strSchema == b.strSchema;
    };
    QStringList captions;
    for (qsizetype i = 0; i < Connections.size(); ++i) {
        // Two connections that the cut would make look alike (two databases whose names
        // differ only after it) take the room their difference needs.
        const qsizetype whole = heads[i].size() + tails[i].size();
        qsizetype r = room;
        const auto collides = [&] {
            for (qsizetype j = 0; j < Connections.size(); ++j)
                if (j != i && !same(Connections[i], Connections[j]) && caption(j, r) == caption(i, r))
                    return true;
            return false;
        };
        while (r < whole && collides())
            ++r;
        captions.append(caption(i, r));
    }
    return captions;
}

namespace {

// The frame's connection windows in box order, with their task captions.
QList<std::pair<TktDBForm *, QString>> frameTaskCaptions()
{
    QList<std::pair<TktDBForm *, QString>> result;
    if (!frmMain)
        return result;
    const QComboBox *box = frmMain->cmbDBName;
    QList<TRecParam> params;
    for (int i = 0; i < box->count(); ++i) {
        if (TktDBForm *form = ConnectionOfBoxItem(box, i)) {
            result.append({form, QString()});
            params.append(form->RecParam());
        }
    }
    const QStringList captions = ConnectionTaskCaptions(params);
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].second = captions[i];
    return result;
}

} // namespace

QString ConnectionTaskCaption(const TktDBForm *Form)
{
    for (const auto &[form, caption] : frameTaskCaptions())
        if (form == Form)
            return caption;
    // A connection the frame does not hold (yet) is named as if it were the only one.
    return Form ? ConnectionTaskCaptions({Form->RecParam()}).value(0) : QString();
}

void RefreshConnectionTaskCaptions()
{
    if (!frmMain)
        return;
    for (const auto &[form, caption] : frameTaskCaptions())
        form->SetTaskCaption(caption);
    for (TktMDIChild *child : frmMain->MDIChildList())
        child->RefreshTaskCaption();
}

QString TktDBForm::ConnectionKey() const
{
    return RecParamCaption(RecParam(), 0);
}

bool TktDBForm::CloseQuery()
{
    // The windows that follow this connection may be running on it, or on sessions of
    // their own that close with it: the close waits until their run has stopped.
    if (DeferCloseDuringWait(FrameWindow()))
        return false;
    for (TktMDIChild *w : OwnedWindows())
        if (!(frmMain ? frmMain->AskCloseQuery(w) : w->CloseQuery()))
            return false;
    return true;
}

void TktDBForm::Activated()
{
    // Two logons can share a key (another schema of the same database): the box must
    // show this window's own item, or commands would reach the other one.
    if (frmMain)
        frmMain->SelectConnectionForm(this);
    TktMDIChild::Activated();
}

void TktDBForm::EnterFrame()
{
    if (FEntered || !frmMain)
        return;
    FEntered = true;
    QComboBox *box = frmMain->cmbDBName;
    box->addItem(ConnectionKey(), QVariant::fromValue<QObject *>(this));
    box->setCurrentIndex(box->count() - 1);
    frmMain->cmbDBNameChange();
    frmMain->BroadcastDBChange();
    frmMain->ApplyObjectListStyle(this);
    CreateTaskButton();
    RefreshConnectionTaskCaptions();
    frmMain->ScrollTaskBarToEnd();
    frmMain->ShowWorkSpace(nullptr);
}

void TktDBForm::LeaveFrame()
{
    if (!FEntered || !frmMain)
        return;
    FEntered = false;
    QComboBox *box = frmMain->cmbDBName;
    const int index = box->findData(QVariant::fromValue<QObject *>(this));
    if (index >= 0)
        box->removeItem(index);
    box->setCurrentIndex(box->count() - 1);
    RefreshConnectionTaskCaptions();
    frmMain->cmbDBNameChange();
    frmMain->BroadcastDBChange();
    frmMain->ShowWorkSpace(this);
}

// ---- Logon -----------------------------------------------------------------------------

namespace {

TLogonWindowHandler &logonHandler()
{
    static TLogonWindowHandler handler;
    return handler;
}

} // namespace

TLogonWindowHandler SetLogonWindowHandler(TLogonWindowHandler Handler)
{
    TLogonWindowHandler previous = std::move(logonHandler());
    logonHandler() = std::move(Handler);
    return previous;
}

bool ShowLogonWindow(const TLogonValues &Values, bool AutoPass)
{
    // Without a logon dialog registered there is nothing to log on with.
    return logonHandler() ? logonHandler()(Values, AutoPass) : false;
}

TLogonValues LastLogonValues()
{
    TktRegistry reg;
    TLogonValues v;
    if (reg.OpenKeyReadOnly(RegRoot + QStringLiteral("\\DATABASE"))) {
        v.UserID = reg.GetString(QStringLiteral("UserID"), QString());
        v.DBName = reg.GetString(QStringLiteral("Database"), QString());
        v.Host = reg.GetString(QStringLiteral("Host"), QString());
        v.Port = reg.GetString(QStringLiteral("Port"), QString());
        v.Schema = reg.GetString(QStringLiteral("Schema"), QString());
        reg.CloseKey();
    }
    return v;
}
