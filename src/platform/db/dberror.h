// The one exception type of the data-access layer (an EktError like the program's
// other errors), the texts of the layer's own
// errors, and the rule that lets the layer's housekeeping drop two server errors.
#pragma once

#include "platform/errors.h"

#include <QString>

enum class TDBErrorKind {
    Server,     // the server refused the statement (SQLSTATE set)
    Connection, // no connection, the connection was lost, or connecting failed
    Client,     // the layer refused the call before anything was sent
};

// What a failed statement left of the user's transaction (TDBConnection::
// SetManualTransactions), for the user to be told with the error.
enum class TDBTxOutcome {
    None,    // nothing to tell: no transaction of the user's, or a unit of the program's decides
    Undone,  // the session went back to the savepoint set before the statement: the
             // statement's work is undone, the work before it is still pending
    Aborted, // the statement aborted the user's transaction: nothing of it can be
             // committed any more, and only a rollback ends it
    RolledBack, // the user's transaction ended without being committed: the server rolled
                // all of it back, and every change made in it since the last commit is lost
};

// A server or layer error. Message() reads "ERROR: <primary message>" for server
// errors (the severity as the server names it in English, one blank, the primary
// message); detail, hint and the statement position come separately. The layer
// never adds a prefix of its own to the text.
class EDBError : public EktError {
public:
    EDBError();
    EDBError(TDBErrorKind kind, const QString &message);

    // A client-side error of the layer with one of its own texts.
    static EDBError client(const QString &message);
    static EDBError connection(const QString &message, const QString &detail = {});
    // A statement the user cancelled before it reached the server; reads like the
    // server's own cancel (SQLSTATE 57014), so IsCancelled() holds for both.
    static EDBError cancelledByUser();

    TDBErrorKind Kind() const { return m_kind; }
    QString Message() const { return message(); }
    QString Severity() const { return m_severity; } // "ERROR", "FATAL", ... (not translated)
    QString SQLState() const { return m_sqlState; }
    QString Primary() const { return m_primary; }
    QString Detail() const { return m_detail; }
    QString Hint() const { return m_hint; }
    QString Context() const { return m_context; }
    // 1-based UTF-16 position in the statement text as the caller wrote it; 0 = none.
    int Position() const { return m_position; }
    // Position inside an internally generated query (a function body), and that query.
    int InternalPosition() const { return m_internalPosition; }
    QString InternalQuery() const { return m_internalQuery; }
    QString SchemaName() const { return m_schemaName; }
    QString TableName() const { return m_tableName; }
    QString ColumnName() const { return m_columnName; }
    QString ConstraintName() const { return m_constraintName; }
    // The statement text as the caller gave it (empty for connection errors).
    QString SQL() const { return m_sql; }
    // Where in its own code the server raised the error: the source file and routine it names
    // (never translated).
    QString SourceFile() const { return m_sourceFile; }
    QString SourceFunction() const { return m_sourceFunction; }
    // The server refused the statement's text before it ran any of it: its scanner or grammar
    // could not read it, or it held several statements where one prepared statement was sent.
    // Such a statement took nothing on the server, no snapshot either.
    bool RefusedAsText() const;

    // The text users see: Message() as its first line, then the lines psql prints where
    // present: "DETAIL:  ...", "HINT:  ...", "QUERY:  ..." (the statement inside a function
    // that failed), "CONTEXT:  ..." (where: a COPY's line and column, a function's line),
    // then the schema, table, column and constraint the server named.
    QString FullMessage() const;
    bool IsConnectionLost() const { return m_kind == TDBErrorKind::Connection; }
    // The session that was open is gone: the server ended it (FATAL, PANIC) or the
    // connection broke. Not a logon that failed.
    bool IsSessionLost() const;
    // The session was lost while a transaction was open in it: the server has ended that
    // transaction, and its uncommitted work with it (set by the session).
    bool TransactionLost() const { return m_transactionLost; }
    void setTransactionLost(bool lost) { m_transactionLost = lost; }
    bool IsCancelled() const { return m_sqlState == QLatin1String("57014"); }
    // The error is that of a check the caller sent beside its statement
    // (TDBConnection::ExecSQLChecked), not of the statement itself.
    bool IsFailedCheck() const { return m_failedCheck; }
    void setFailedCheck(bool failed) { m_failedCheck = failed; }
    // Of several statements sent in one text (TDBConnection::ExecSQLCheckedRun): the index of
    // the one whose unit failed; -1 otherwise.
    int FailedUnit() const { return m_failedUnit; }
    void setFailedUnit(int unit) { m_failedUnit = unit; }
    // How many of them had been committed: all before FailedUnit, unless the server could not
    // read the text (a syntax error anywhere in it), when none ran.
    int UnitsDone() const { return m_unitsDone; }
    void setUnitsDone(int done) { m_unitsDone = done; }
    TDBTxOutcome TxOutcome() const { return m_txOutcome; }
    // For a RolledBack outcome: the statement whose failure had aborted the transaction
    // before (TDBConnection::AbortingStatement()); empty when unknown.
    QString AbortedBy() const { return m_abortedBy; }

    // Filled by the layer as it learns about the error.
    void setServerFields(const QString &severity, const QString &sqlState,
                         const QString &primary, const QString &detail, const QString &hint,
                         const QString &context);
    void setPosition(int position) { m_position = position; }
    void setInternal(int position, const QString &query)
    {
        m_internalPosition = position;
        m_internalQuery = query;
    }
    void setObjectNames(const QString &schema, const QString &table, const QString &column,
                        const QString &constraint);
    void setSQL(const QString &sql) { m_sql = sql; }
    void setSource(const QString &file, const QString &function)
    {
        m_sourceFile = file;
        m_sourceFunction = function;
    }
    void setKind(TDBErrorKind kind) { m_kind = kind; }
    void setTxOutcome(TDBTxOutcome outcome) { m_txOutcome = outcome; }
    void setAbortedBy(const QString &sql) { m_abortedBy = sql; }

private:
    TDBErrorKind m_kind = TDBErrorKind::Server;
    QString m_severity;
    QString m_sqlState;
    QString m_primary;
    QString m_detail;
    QString m_hint;
    QString m_context;
    int m_position = 0;
    int m_internalPosition = 0;
    QString m_internalQuery;
    QString m_schemaName;
    QString m_tableName;
    QString m_columnName;
    QString m_constraintName;
    QString m_sql;
    QString m_sourceFile;
    QString m_sourceFunction;
    TDBTxOutcome m_txOutcome = TDBTxOutcome::None;
    QString m_abortedBy;
    bool m_transactionLost = false;
    bool m_failedCheck = false;
    int m_failedUnit = -1;
    int m_unitsDone = 0;
};

// The layer's own error texts, one place for all of them.
namespace dbmsg {
QString notConnected();
QString connectionLost();
QString connectTimeout();
QString connectCancelled();
QString wrongThread();
QString sessionBusy();
QString missingParamValue(const QString &name);
QString paramNameTooLong(const QString &name);
QString unknownParam(const QString &name);
QString unknownField(const QString &name);
QString nulCharacter();
QString invalidText(const QString &encoding);
QString datasetClosed();
QString notEditing();
QString readOnlyDataset();
QString emptyDataset();
QString recordChanged();
QString rolledBack();
// PREPARE TRANSACTION refused before it was sent: the server takes no prepared transactions.
QString preparedTransactionsOff();
// A savepoint command of the caller's named a savepoint the layer keeps for itself.
QString programsSavepoint(const QString &name);
QString invalidBookmark();
QString copyNotSupported();
// The same, said of a COPY refused before it was sent: nothing of it ran.
QString copyNotSent();
// A statement that cannot go between checks (TDBConnection::ExecSQLChecked).
QString notOneStatement();
// A COPY load was asked of a statement that does not take COPY data.
QString notCopyIn();
QString noConnectionObject();
QString invalidValue(const QString &text, const QString &kindName);
// A value typed for a column that its type cannot take: the column and its type named.
QString invalidColumnValue(const QString &text, const QString &column, const QString &typeName);
QString fieldReadOnly(const QString &name);
QString fakeNoAnswer(const QString &sql);
QString unsupportedEncoding(const QString &encoding);
} // namespace dbmsg

// The server errors that the layer's own housekeeping never raises: an invalid byte
// sequence whose byte is 0x00, and a missing cursor, each in its English and its
// Japanese wording. `message` is the error's full text as the layer builds it
// ("ERROR: ..."). Statements that a user or an editor runs always report their
// errors; only the layer's clean-up of cursors it opened itself uses this rule.
bool IsHousekeepingNoiseError(const QString &message);
