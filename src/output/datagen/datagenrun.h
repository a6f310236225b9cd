// The generator's runs on one session: rows inserted by count or per parent row, or
// existing rows updated, in units of work that respect a transaction the user already
// holds; the commit interval, Esc and row errors as the log tells them; and the test,
// which fills a temporary copy of the table and leaves nothing behind.
#pragma once

#include "output/datagen/datagenrule.h"

#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class EDBError;
class TDBConnection;
class TDBQuery;

struct TDataGenHooks {
    std::function<void(const QString &Line)> Log;
    std::function<bool()> EscapePressed;
    // A row's statement failed with ErrorText: true goes on; IgnoreLater (shown as the
    // box's check) makes later errors only logged.
    std::function<bool(const QString &ErrorText, bool &IgnoreLater)> AskContinue;
};

enum class TDataGenOutcome { Done, Escaped, WhereFailed };

class TDataGenerator {
public:
    TDataGenerator(TDBConnection &Conn, TColParamList &Cols, const TTableKeys &Keys, const TGenSettings &Settings,
                   const QString &Schema, const QString &Table);
    ~TDataGenerator();

    int CommitEvery = 50;     // rows per COMMIT; 0 only at the end
    int BatchRows = 1000;     // rows sent in one statement
    int CopyRows = 10000;     // rows sent in one COPY, when the rows can go by COPY
    bool UseCopy = true;      // false: every batch goes as an INSERT
    QString TemplateFolder;   // where the word lists are

    // The run of the settings' mode. Errors of value generation and of the statements'
    // preparation end it with the rows since the last commit rolled back.
    TDataGenOutcome Run(const TDataGenHooks &Hooks);
    // The test: up to 100 generated rows in a temporary copy of the table; Show is given
    // the copy's name while it holds them. The copy is gone afterwards, whatever
    // happened. False when the test ended without rows to show (Esc, a failed update).
    bool Test(const TDataGenHooks &Hooks, const std::function<void(const QString &Scratch)> &Show,
              const QString &ScratchName);
    // The scratch table's name for a table at a time: its first 19 characters and
    // "MMddhhmmss".
    static QString ScratchName(const QString &Table, const QDateTime &Now);

    // Values of one row, in the order of the statement's parameters.
    QVariantList GenerateValues(qint64 RowNo);
    void PrepareLinkQueries();
    void AdvanceLinkQueries();
    void FreeLinkQueries();
    qint64 RowsWritten() const { return FRows; }

private:
    struct TPendingRow {
        QVariantList Values;
        QString Where;
    };
    struct TLinkQuery;

    QString target() const;
    // The COPY of the run's rows, or empty when they go by INSERT: an update, a fixed
    // value, a session without COPY, or a target that is no plain table or has rules
    // (COPY would pass a view's triggers and the rules by).
    QString copySQL() const;
    void execute(const QList<TPendingRow> &Rows, const QString &Target);
    // One row of the test in a savepoint of its own; a failure is thrown as
    // EDataGenValue with failureText.
    void executeTestRow(const TPendingRow &Row, const QString &Target);
    // The server's error for a failed row. A value the server refuses for a column's type
    // (a number out of range, a text too long, a malformed value) is reported without the
    // column: each value of the row (a fixed value too) is then tried against its
    // column's type, then each stored generated column's expression over the row, and
    // the first one refused is named with its column and the type. Needs a usable
    // session (the failed statement rolled back).
    QString failureText(const TPendingRow &Row, const EDBError &Error);
    void runRows(const TDataGenHooks &Hooks, const std::function<bool(const std::function<bool(TPendingRow)> &Add)> &Produce);
    QString fieldOfMaster(const QString &Column) const;
    // The test's copy of the table and the fixed values draw their sequence values from
    // temporary copies of the sequences (FCols is changed: the caller restores it).
    void detachSequences(const QString &Scratch);

    TDBConnection &FConn;
    TColParamList &FCols;
    TTableKeys FKeys;
    TGenSettings FSettings;
    QString FSchema, FTable;
    QHash<QString, QString> FColumnTypes;   // the table's column types as the server writes them
    QList<std::pair<QString, QString>> FGenerated; // stored generated columns and their expressions
    QString FInsertSQL1, FUpdateSQL;
    QString FCopySQL;  // empty: the run's rows go by INSERT
    QHash<int, QString> FInsertTexts;
    std::vector<std::unique_ptr<TLinkQuery>> FLinks;
    std::unique_ptr<TDBQuery> FMaster;
    std::unique_ptr<TDBQuery> FExec;   // the statement of the rows
    qint64 FRows = 0;
};
