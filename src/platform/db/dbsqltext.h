// Reading statement text before it goes to the server: `:NAME` parameter markers
// (turned into $n), the statement kind, and the mapping of error positions back to
// the text the caller wrote.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The kind of a statement, as callers branch on it (the SQL window opens queries of
// kind skSelect and executes the rest).
enum TDBCommandKind {
    skUnknown, skSelect, skSelectForLock, skInsert, skUpdate, skDelete, skMerge, skCreate,
    skAlter, skDrop, skStoredProc, skExecute, skStartTransaction, skCommit, skRollback,
    skSet, skOther
};

// Longest parameter name; a longer one is refused.
constexpr int MaxParamNameLength = 255;

class TDBTextCodec;

// A statement made ready for the server. Its line ends reach the server as LF, as every
// other client on this platform sends them: a CR LF the editor keeps (typed, pasted or
// read from a file) would otherwise land inside literals, bodies and comments.
struct TDBStatementText {
    // A text that goes to the server as written, but for its line ends.
    static TDBStatementText Plain(const QString &sql);

    QString original;       // as the caller wrote it
    QString server;         // markers replaced by $1, $2, ..., CR LF by LF (see lineEndCRs)
    QStringList paramNames; // distinct names in order of first appearance
    // `server` still holds the CRs that end its lines; they are left out as it is
    // encoded. A long plain text is not copied only to lose its CRs: the encoding makes
    // new bytes anyway.
    bool lineEndCRs = false;

    // The bytes the server gets: `server` in the session's encoding, line ends as LF.
    QByteArray Encoded(const TDBTextCodec &codec) const;

    // The 1-based UTF-16 position in `original` of a 1-based character position (in
    // Unicode code points, as the server counts) in `server`; 0 stays 0.
    int OriginalPosition(int serverCharPosition) const;

    struct Edit {
        int serverStart;   // UTF-16 index in `server`
        int serverLength;
        int originalStart; // UTF-16 index in `original`
        int originalLength;
    };
    QList<Edit> edits;
};

// Statement text as the server receives it (TDBStatementText::Encoded): every run of CRs that
// ends a line left out. Names and values are read from it, for each to be what the server makes
// of it: a quoted name written over a CR LF holds an LF alone there.
QString AsSentToServer(QStringView text);

// Finds the parameter markers of `sql` and replaces them by $n. A marker is ":"
// followed by a name (or a quoted name) outside literals, quoted identifiers,
// comments and dollar-quoted bodies, not part of "::" or ":=", and not directly
// after a name character (array slices such as a[i:j]). Names are read by the
// parameter-name rule: letters of every script, "_", "$", "#", ASCII and full-width
// digits, and "." when `allowDots`; they are upper-cased, so :Schema and :SCHEMA name
// one parameter. A quoted name (:"Name") is taken as written; :"" is no marker.
// Throws EDBError for a name longer than MaxParamNameLength characters.
// With `numberedToo` the $n placeholders already in the code (as the server's statement
// statistics show them) are parameters too: "$1" ... "$N" up to the highest one, in their
// places, followed by the :NAME markers numbered after them.
TDBStatementText ParseParams(const QString &sql, bool allowDots = true, bool numberedToo = false);

// The server's limit on the parameters of one statement.
constexpr int MaxServerParams = 65535;

// Reads a parameter name at `pos` of `text` by the name rule (no quotes). Returns the
// number of UTF-16 units taken (0 when the first character cannot start a name).
int ScanParamName(QStringView text, qsizetype pos, bool allowDots);

// The statement kind by its leading keyword(s). WITH looks at the main statement
// after the common table expressions; INSERT, UPDATE, DELETE and MERGE with a
// RETURNING clause return rows and count as skSelect; SELECT ... FOR UPDATE/SHARE is
// skSelectForLock; SELECT ... INTO makes a table and counts as skCreate.
TDBCommandKind ClassifyStatement(const QString &sql);

// The statement returns rows when opened (skSelect, skSelectForLock).
bool ReturnsRows(TDBCommandKind kind);

// A routine a statement calls, as the catalog spells it: the schema it was qualified with
// (empty for none) and its name.
struct TSQLRoutineName {
    QString schema;
    QString name;
    friend bool operator==(const TSQLRoutineName &a, const TSQLRoutineName &b)
    {
        return a.schema == b.schema && a.name == b.name;
    }
};

// The statement may change something on the server while its rows are read, so that
// stopping it half-read undoes what it did: anything but a plain query (SELECT, WITH,
// TABLE, VALUES) of tables and views, alone in its text. A query that calls a routine
// anywhere (a name before a bracket, a type modifier too, whatever word names it but those
// the server's grammar reserves) or holds a WITH part that changes rows counts as one that
// writes: the routine may. A query that locks rows (FOR UPDATE, FOR SHARE, at any depth)
// counts too unless `locksToo` is off. With `calls` given, the routines called are listed
// there rather than counted, for the catalog to say which may: each as the catalog spells it,
// read as SavepointName reads a name.
bool StatementMayWrite(const QString &sql, bool locksToo = true, QList<TSQLRoutineName> *calls = nullptr);

// Every name in the code of a query that may name a table or a view, as written (quoted parts
// kept, the server folds the rest; a U&"..." name read into a plain quoted one): each name,
// and of a dotted one its first part, its first two parts and its second and third (after a
// database's name), once each; not the words the
// server's grammar lets name no relation (reserved words, and those that name only types and
// routines).
QStringList RelationNames(const QString &sql);

// A text array as the server reads it (every element in double quotes), for a parameter
// that names many objects.
QString TextArrayLiteral(const QStringList &Items);

// A statement of the text is a COPY whose data goes through the client: COPY ... FROM or TO
// STDIN or STDOUT, which the server takes alike for the client either way.
bool CopiesThroughClient(const QString &sql);

// The first keyword of the statement, its ASCII letters upper-cased (after comments, empty
// statements and opening brackets); empty when the text starts with something else.
QString LeadingKeyword(const QString &sql);

// What a statement does to the transaction it is sent in, read from its leading words as
// the server's grammar reads them: keywords are ASCII letters in either case (a name with
// another letter, "commıt" or "ſelect", is no keyword), options in brackets are options
// ("REINDEX (CONCURRENTLY) TABLE t", "CLUSTER (VERBOSE) t"), empty statements before it are
// skipped as the server skips them. Of a text of several statements the first one's, but
// MovesSavepoints when a later one moves savepoints.
enum class TDBTxEffect {
    Inside,          // runs inside the transaction as any statement does
    OutsideOnly,     // the server refuses it inside a transaction block: VACUUM, CLUSTER of
                     // every table, CREATE/DROP DATABASE and TABLESPACE, ALTER DATABASE ... SET
                     // TABLESPACE, CREATE/DROP INDEX CONCURRENTLY, REINDEX of a schema, a database
                     // or the system or CONCURRENTLY, ALTER SYSTEM, DISCARD ALL, COMMIT/ROLLBACK
                     // PREPARED
    Begins,          // BEGIN, START TRANSACTION
    Ends,            // COMMIT, END, ROLLBACK, ABORT (also AND CHAIN), PREPARE TRANSACTION
    MovesSavepoints, // SAVEPOINT, RELEASE, ROLLBACK TO
};
TDBTxEffect TransactionEffect(QStringView sql);

// The statement needs no transaction begun before it, by the rule of the server's own
// client with AUTOCOMMIT off: it begins or ends one itself, or the server refuses it inside
// one (TDBTxEffect::Begins, Ends, OutsideOnly), or it rolls back to a savepoint, which
// outside a transaction has none. SAVEPOINT, RELEASE and every other statement need one.
bool BeginsNoTransaction(const QString &sql);
// The same for sql whose TransactionEffect is already known.
bool BeginsNoTransaction(TDBTxEffect effect, const QString &sql);

// The statement of `effect` ends the transaction by asking for its rollback (ROLLBACK,
// ABORT, also AND CHAIN), where the server answers the others that end one (COMMIT, END,
// PREPARE TRANSACTION) with a rollback only when the transaction had failed.
bool AsksForRollback(TDBTxEffect effect, const QString &sql);

// The statement of `effect` is PREPARE TRANSACTION (not PREPARE of a statement).
bool PreparesTransaction(TDBTxEffect effect, const QString &sql);

// The statement of `effect` (TDBTxEffect::MovesSavepoints) sets a savepoint, where RELEASE
// and ROLLBACK TO go back to or release one that may be missing.
bool SetsSavepoint(TDBTxEffect effect, const QString &sql);

enum class TDBSavepointCommand : quint8 { None, Set, Release, RollBackTo };

// The savepoint a SAVEPOINT, RELEASE [SAVEPOINT] or ROLLBACK [WORK | TRANSACTION] TO
// [SAVEPOINT] statement names (the text's first statement, empty ones skipped), as the server
// reads the name: an unquoted one with its ASCII letters lower-cased, a quoted one as written,
// a U&"..." one with its escapes read (UESCAPE too), each cut where the server cuts a name;
// `known` when there is one. `unreadable` when there is one that the server refuses as
// written; `plain` when the text is nothing but SAVEPOINT and a name the grammar takes there,
// then closed comments and empty statements at most, so that the server cannot refuse it as
// text.
struct TDBSavepointName {
    QString name;
    bool known = false;
    bool unreadable = false;
    bool plain = false;
    TDBSavepointCommand command = TDBSavepointCommand::None;
};
TDBSavepointName SavepointName(QStringView sql);
// The savepoint commands of every statement of the text, in order.
QList<TDBSavepointName> SavepointNames(QStringView sql);

// The text sets what the server takes for a transaction only before its first query and
// outside a subtransaction, in a statement the server takes as written: SET TRANSACTION
// (isolation level, READ ONLY / READ WRITE, [NOT] DEFERRABLE, SNAPSHOT), SET [LOCAL | SESSION]
// of transaction_isolation, transaction_read_only or transaction_deferrable to a value the
// setting takes, or to DEFAULT, RESET of one, and BEGIN or START TRANSACTION with modes (inside
// a transaction the server sets them with a warning); the other statements of the text are
// ones the server runs without the transaction's snapshot (TakesNoSnapshot), each in a shape its
// grammar takes, so that the text leaves the transaction as new as it found it. Not SET SESSION
// CHARACTERISTICS AS TRANSACTION, which sets the defaults of later transactions; not a text
// that does not end where it seems to.
bool MustComeFirstInTransaction(QStringView sql);

// Every statement of the text runs without taking the transaction's snapshot, whether it goes
// through or fails, so that what must come first in a transaction still may after it: the
// server's own list of SET, RESET, SHOW, SET CONSTRAINTS, LOCK, FETCH, MOVE, LISTEN, NOTIFY,
// UNLISTEN, CHECKPOINT and the statements of transactions and savepoints.
bool TakesNoSnapshot(QStringView sql);

// What the text leaves of the READ ONLY of the transaction it runs in, read as the server
// reads every statement of it: the last of SET TRANSACTION or BEGIN with READ ONLY or READ
// WRITE, SET [LOCAL | SESSION] transaction_read_only to a value (by the server's rule for a
// boolean setting: a prefix of true, false, yes or no, on or off, 1 or 0, in any case), to
// DEFAULT or RESET of it (read write). SET SESSION CHARACTERISTICS and default_transaction_read_only
// set later transactions and change nothing here.
enum class TDBReadOnlySetting : quint8 { Unchanged, ReadOnly, ReadWrite };
TDBReadOnlySetting ReadOnlySetting(QStringView sql);

// What is not code in statement text, as the server's scanner reads it (dbsqllex.h): a
// literal ('...', E'...' with backslash escapes, B'', X'', U&''), a quoted name, a line
// or (nested) block comment, or a $tag$ dollar-quoted body. A "$" inside a name opens
// none (a$$b$$ is one name); after a number or a parameter it does ($1$$x$$ is $1 and a
// body). `end` is the index just after the element that starts at `pos`, or `pos` when
// none starts there; `closed` is false when the text ends before the element does.
// Quoted names count only when `identifiersToo` is set.
struct TSQLSkip {
    qsizetype end;
    bool closed;
};
TSQLSkip SkipNonCode(QStringView sql, qsizetype pos, bool identifiersToo = true);

// The positions of the ";" that end statements in the text, as the server's own client
// cuts a script: not inside a literal, quoted name, comment or dollar body, not inside
// brackets (a rule's DO INSTEAD (NOTIFY a; NOTIFY b)) and not inside the BEGIN ATOMIC ...
// END body of a function or procedure written in standard SQL.
QList<qsizetype> StatementTerminators(QStringView sql);
// How many statements of the text hold code, so cut (the empty ones the server skips aside).
qsizetype StatementCount(QStringView sql);

// The text is one statement that ends where it seems to: every literal, quoted name,
// comment, dollar body, bracket and BEGIN ATOMIC body in it is closed, and it holds one
// statement with code (empty ones around it, as the server skips them, aside). More text sent
// after it on a line of its own, after a ";", is then read by the server as statements of
// their own.
bool IsOneClosedStatement(QStringView sql);

// The text with every literal, quoted name, comment and dollar-quoted body blanked out
// (same length, line ends kept), so that keywords can be searched in the code alone.
QString MaskNonCode(const QString &sql);
