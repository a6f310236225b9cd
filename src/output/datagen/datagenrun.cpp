// The generator's runs and its test on the connection window's session.
#include "output/datagen/datagenrun.h"
#include "output/datagen/datagenvalue.h"

#include "core/ktapp.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbparam.h"
#include "platform/db/dbquery.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A column's type as the table declares it, from the generator's record of it.
QString columnTypeText(const TColParams &Col)
{
    static const QStringList sized = {u"character varying"_s, u"character"_s, u"bit"_s, u"bit varying"_s};
    if (Col.Length > 0 && Col.DataType == u"numeric"_s)
        return u"numeric(%1,%2)"_s.arg(Col.Length).arg(Col.Scale);
    if (Col.Length > 0 && sized.contains(Col.DataType))
        return u"%1(%2)"_s.arg(Col.DataType).arg(Col.Length);
    return Col.DataType;
}

} // namespace

struct TDataGenerator::TLinkQuery {
    explicit TLinkQuery(TDBConnection *Conn) : Query(Conn) {}
    TDBQuery Query;
    bool Empty = false;   // the linked table has no rows: its columns get NULL
};

TDataGenerator::TDataGenerator(TDBConnection &Conn, TColParamList &Cols, const TTableKeys &Keys,
                               const TGenSettings &Settings, const QString &Schema, const QString &Table)
    : FConn(Conn), FCols(Cols), FKeys(Keys), FSettings(Settings), FSchema(Schema), FTable(Table)
{
}

TDataGenerator::~TDataGenerator()
{
    FreeLinkQueries();
}

QString TDataGenerator::ScratchName(const QString &Table, const QDateTime &Now)
{
    return Table.left(19) + Now.toString(u"MMddHHmmss"_s);
}

QString TDataGenerator::target() const
{
    return QuoteCatalogName(FSchema) + u"."_s + QuoteCatalogName(FTable);
}

void TDataGenerator::PrepareLinkQueries()
{
    FreeLinkQueries();
    QStringList keys, selects;
    for (TColParams &c : FCols) {
        if (c.SetType != stLink)
            continue;
        const QString key = c.LinkOwner.trimmed().isEmpty()
                                ? QuoteCatalogName(c.LinkTable)
                                : QuoteCatalogName(c.LinkOwner) + u"."_s + QuoteCatalogName(c.LinkTable);
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys << key;
            selects << u"SELECT "_s + QuoteCatalogName(c.LinkColumn);
            at = keys.size() - 1;
            c.LinkQueryColPos = 0;
        } else {
            selects[at] += u", "_s + QuoteCatalogName(c.LinkColumn);
            c.LinkQueryColPos = int(selects[at].count(u", "_s));
        }
        c.LinkQueryTabPos = int(at);
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto link = std::make_unique<TLinkQuery>(&FConn);
        link->Query.SetParamCreate(false);
        link->Query.SetSQL(selects[i] + u" FROM "_s + keys[i]);
        link->Query.Prepare();
        FLinks.push_back(std::move(link));
    }
}

void TDataGenerator::AdvanceLinkQueries()
{
    for (const auto &link : FLinks) {
        if (link->Empty)
            continue;
        TDBQuery &q = link->Query;
        while (q.Active() && !q.Eof()) {
            const qint64 r = datagen::Random(20);
            if (r == 0)
                break;
            q.Next();
            if (r >= 2)
                break;
        }
        if (!q.Active() || q.Eof()) {
            q.Close();
            q.Open();
            link->Empty = q.Eof();
        }
    }
}

void TDataGenerator::FreeLinkQueries()
{
    FLinks.clear();
}

QString TDataGenerator::fieldOfMaster(const QString &Column) const
{
    const qsizetype at = FKeys.ParentColumns.indexOf(Column);
    if (!FMaster || !FMaster->Active() || at < 0 || at >= FMaster->FieldCount())
        throw EDataGenValue(u"親テーブルの列 %1 が見つかりません。"_s.arg(Column));
    const TDBField *f = FMaster->Fields(int(at));
    return f->IsNull() ? QString() : f->AsString();
}

QVariantList TDataGenerator::GenerateValues(qint64 RowNo)
{
    AdvanceLinkQueries();
    QVariantList values;
    values.reserve(FCols.size());
    for (const TColParams &c : std::as_const(FCols)) {
        if (!HasParameter(c, FSettings.Mode, FKeys))
            continue;
        QString source;
        bool haveSource = false;
        if (c.SetType == stLink && c.LinkQueryTabPos >= 0 && size_t(c.LinkQueryTabPos) < FLinks.size()) {
            const TLinkQuery &link = *FLinks[size_t(c.LinkQueryTabPos)];
            if (!link.Empty) {
                const TDBField *f = link.Query.Fields(c.LinkQueryColPos);
                haveSource = !f->IsNull();
                source = f->AsString();
            }
        } else if (c.SetType == stMaster) {
            const qsizetype at = FKeys.ParentColumns.indexOf(c.LinkColumn);
            source = fieldOfMaster(c.LinkColumn);
            haveSource = !FMaster->Fields(int(at))->IsNull();
        }
        try {
            values << GenerateColumnValue(c, RowNo, haveSource ? &source : nullptr);
        } catch (const EDataGenValue &e) {
            throw EDataGenValue(u"列「%1」(%2): "_s.arg(c.ColumnName, columnTypeText(c)) + e.message());
        }
    }
    return values;
}

QString TDataGenerator::copySQL() const
{
    if (!UseCopy || !FConn.SupportsCopyIn())
        return {};
    const QString sql = BuildCopySQL(FCols, FSettings.Mode, FKeys, target());
    if (sql.isEmpty())
        return {};
    const QVariant plain = FConn.ExecSQLScalar(
        u"SELECT c.relkind IN ('r', 'p') AND NOT c.relhasrules FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = :S AND c.relname = :T"_s,
        {FSchema, FTable});
    return plain.toString() == u"t"_s ? sql : QString();
}

void TDataGenerator::execute(const QList<TPendingRow> &Rows, const QString &Target)
{
    if (Rows.size() > 1 && !FCopySQL.isEmpty() && Target == target()) {
        TDBCopyIn copy(FConn, FCopySQL);
        QString text;
        for (const TPendingRow &row : Rows) {
            AppendCopyRow(text, row.Values);
            if (text.size() >= 64 * 1024) {
                copy.PutRows(text);
                text.resize(0);
            }
        }
        copy.PutRows(text);
        copy.End();
        return;
    }
    if (!FExec) {
        FExec = std::make_unique<TDBQuery>(&FConn);
        FExec->setObjectName(u"qryExec"_s);
        FExec->SetParamCreate(true);
    }
    // The statement text stays while the batch size does, so its parameters are found
    // once; each value then chooses the kind it is sent as.
    const auto run = [this](const QString &Text, const QVariantList &Values) {
        if (FExec->SQL() != Text)
            FExec->SetSQL(Text);
        FExec->Prepare();
        if (FExec->ParamCount() != Values.size())
            throw EDataGenValue(u"パラメータの数が一致しません。"_s);
        for (int i = 0; i < Values.size(); ++i) {
            TDBParam &p = FExec->Params(i);
            p.SetDataType(ftUnknown);
            if (Values[i].isNull())
                p.Clear();
            else
                p.SetValue(Values[i]);
        }
        FExec->ExecSQL();
    };
    if (FSettings.Mode == gmUpdate) {
        const QString text = BuildUpdateSQL(FCols, FKeys, Target);
        for (const TPendingRow &row : Rows)
            run(text + u"\n"_s + row.Where, row.Values);
        return;
    }
    if (Rows.size() == 1) {
        if (!FInsertTexts.contains(1))
            FInsertTexts.insert(1, BuildInsertSQL(FCols, FSettings.Mode, FKeys, Target));
        run(FInsertTexts.value(1), Rows.first().Values);
        return;
    }
    // Many rows go as one array per column: the statement's text and its parameters stay
    // few whatever the number of rows.
    if (!FInsertTexts.contains(0))
        FInsertTexts.insert(0, BuildInsertArraySQL(FCols, FSettings.Mode, FKeys, Target));
    const qsizetype columns = Rows.first().Values.size();
    QVariantList arrays;
    for (qsizetype c = 0; c < columns; ++c) {
        QVariantList column;
        column.reserve(Rows.size());
        for (const TPendingRow &row : Rows)
            column << row.Values.value(c);
        arrays << ArrayLiteral(column);
    }
    run(FInsertTexts.value(0), arrays);
}

void TDataGenerator::executeTestRow(const TPendingRow &Row, const QString &Target)
{
    FConn.StartTransaction();
    try {
        execute({Row}, Target);
        FConn.Commit();
    } catch (const EDBError &e) {
        FConn.Rollback();
        throw EDataGenValue(failureText(Row, e));
    }
}

QString TDataGenerator::failureText(const TPendingRow &Row, const EDBError &Error)
{
    // Class 22: data exceptions, which the server reports without the column.
    if (!Error.SQLState().startsWith(u"22"_s) || Error.IsCancelled())
        return ExceptionMessage(Error);
    // The row's columns as its statement writes them: a parameter's value, or a fixed
    // value's expression.
    struct RowColumn {
        QString Name;
        qsizetype Value = -1; // index into Row.Values, or -1 for a fixed expression
        QString Expression;
    };
    QList<RowColumn> columns;
    qsizetype values = 0;
    for (const TColParams &c : std::as_const(FCols)) {
        if (!RuleActive(c, FSettings.Mode, FKeys))
            continue;
        if (HasParameter(c, FSettings.Mode, FKeys))
            columns.append({c.ColumnName, values++, {}});
        else
            columns.append({c.ColumnName, -1, FixedExpressionText(c.Variable)});
    }
    if (values != Row.Values.size())
        return ExceptionMessage(Error);
    try {
        // Read at the first failure that needs them: a run that ignores errors may meet
        // thousands.
        if (FColumnTypes.isEmpty()) {
            TDBQuery read(&FConn);
            read.SetParamCreate(true);
            read.SetSQL(u"SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
                        "CASE WHEN a.attgenerated = 's' THEN pg_catalog.pg_get_expr(d.adbin, d.adrelid) END "
                        "FROM pg_catalog.pg_attribute a "
                        "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                        "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                        "WHERE n.nspname = :S AND c.relname = :T AND a.attnum > 0 AND NOT a.attisdropped "
                        "ORDER BY a.attnum"_s);
            read.Params(0).SetValue(FSchema);
            read.Params(1).SetValue(FTable);
            read.Open();
            for (; !read.Eof(); read.Next()) {
                FColumnTypes.insert(read.Fields(0)->AsString(), read.Fields(1)->AsString());
                if (!read.Fields(2)->IsNull())
                    FGenerated.append({read.Fields(0)->AsString(), read.Fields(2)->AsString()});
            }
        }
        const QHash<QString, QString> &types = FColumnTypes;
        QList<qsizetype> tried;
        QStringList definitions;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const RowColumn &c = columns[i];
            if ((c.Value >= 0 && Row.Values[c.Value].isNull()) || types.value(c.Name).isEmpty())
                continue;
            tried << i;
            definitions << u"c%1 "_s.arg(i) + types.value(c.Name);
        }
        for (qsizetype g = 0; g < FGenerated.size(); ++g)
            definitions << u"g%1 "_s.arg(g) + types.value(FGenerated[g].first);
        if (definitions.isEmpty())
            return ExceptionMessage(Error);
        // Each value is stored into a column of its column's type in a temporary table,
        // as the row's statement stores it (an assignment refuses a text too long where a
        // cast would cut it); the table goes with the savepoint.
        FConn.StartTransaction();
        const auto undo = qScopeGuard([this] {
            try {
                FConn.Rollback();
            } catch (const EDBError &) {
                // A session that cannot roll back has nothing of the probe left.
            }
        });
        const QString probeTable = u"pg_temp."_s + QuoteCatalogName(u"datagen_probe_"_s + FTable.left(30));
        FConn.ExecSQL(u"CREATE TEMP TABLE "_s + probeTable + u" ("_s + definitions.join(u", "_s) + u")"_s);
        TDBQuery probe(&FConn);
        probe.SetParamCreate(true);
        // True when the statement is refused; its values are then bound one by one.
        const auto refused = [&](const QString &Sql, const QList<qsizetype> &Bound) {
            probe.SetSQL(Sql);
            probe.Prepare();
            for (qsizetype p = 0; p < Bound.size(); ++p) {
                // The value goes as the row's statement sends it, of no declared type.
                TDBParam &param = probe.Params(int(p));
                param.SetDataType(ftUnknown);
                param.SetValue(Row.Values[Bound[p]]);
            }
            FConn.StartTransaction();
            try {
                probe.ExecSQL();
                FConn.Commit();
                return false;
            } catch (const EDBError &) {
                FConn.Rollback();
                return true;
            }
        };
        const auto told = [&](const QString &Name, const QString &Shown) {
            QString shown = Shown;
            if (shown.size() > 50)
                shown = shown.left(50) + u"…"_s;
            return ExceptionMessage(Error) + u"\r\n列「%1」(%2) は値「%3」を受け付けません。"_s.arg(Name, types.value(Name), shown);
        };
        for (const qsizetype i : std::as_const(tried)) {
            const RowColumn &c = columns[i];
            const bool bound = c.Value >= 0;
            const QString value = bound ? u":V"_s : c.Expression;
            if (refused(u"INSERT INTO "_s + probeTable + u" (c%1) VALUES ("_s.arg(i) + value + u")"_s,
                        bound ? QList<qsizetype>{c.Value} : QList<qsizetype>{}))
                return told(c.Name, bound ? Row.Values[c.Value].toString() : c.Expression);
        }
        // The row's values fit their columns: a stored generated column's expression over
        // them may not fit its own. The expression reads the row's columns by their names.
        if (!FGenerated.isEmpty()) {
            QStringList fields;
            QList<qsizetype> bound;
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const RowColumn &c = columns[i];
                if (types.value(c.Name).isEmpty())
                    continue;
                QString value = c.Expression;
                if (c.Value >= 0) {
                    value = u":V%1"_s.arg(i);
                    bound << c.Value;
                }
                fields << u"CAST(("_s + value + u") AS "_s + types.value(c.Name) + u") AS "_s +
                              QuoteCatalogName(c.Name);
            }
            for (qsizetype g = 0; g < FGenerated.size(); ++g) {
                const auto &[name, expression] = FGenerated[g];
                if (refused(u"INSERT INTO "_s + probeTable + u" (g%1) SELECT "_s.arg(g) + expression +
                                u" FROM (SELECT "_s + fields.join(u", "_s) + u") AS r"_s,
                            bound))
                    return ExceptionMessage(Error) +
                           u"\r\n生成列「%1」(%2) の式 %3 の値を格納できません。"_s.arg(name, types.value(name), expression);
            }
        }
    } catch (const EDBError &) {
        // The column could not be found out; the server's message stands alone.
    }
    return ExceptionMessage(Error);
}

namespace {

const QString &endText(TGenMode Mode)
{
    static const QString update = u"データ更新処理が終了しました。"_s, insert = u"データ作成処理が終了しました。"_s;
    return Mode == gmUpdate ? update : insert;
}

void logLines(const TDataGenHooks &Hooks, const QString &Text)
{
    if (!Hooks.Log)
        return;
    for (const QString &line : QString(Text).replace(u"\r\n"_s, u"\n"_s).split(u'\n'))
        Hooks.Log(line);
}

QString keysSQL(const QStringList &Keys, const QString &From, const QString &Where)
{
    QStringList names;
    for (const QString &k : Keys)
        names << QuoteCatalogName(k);
    QString sql = u"SELECT "_s + names.join(u","_s) + u" FROM "_s + From;
    if (!Where.trimmed().isEmpty())
        sql += u"\nWHERE "_s + Where;
    return sql;
}

QString keyWhere(const TDBQuery &Keys, const QStringList &Names)
{
    QStringList values;
    for (int i = 0; i < Names.size(); ++i)
        values << Keys.Fields(i)->AsString();
    return KeyCondition(Names, values);
}

} // namespace

TDataGenOutcome TDataGenerator::Run(const TDataGenHooks &Hooks)
{
    const auto log = [&](const QString &Line) {
        if (Hooks.Log)
            Hooks.Log(Line);
    };
    const bool update = FSettings.Mode == gmUpdate;
    FRows = 0;
    log(u"SQL 文の生成中..."_s);
    LoadTemplates(FCols, TemplateFolder);
    FInsertTexts.clear();
    PrepareLinkQueries();
    const auto freed = qScopeGuard([this] {
        FreeLinkQueries();
        FMaster.reset();
        FCopySQL.clear();
    });
    FCopySQL = copySQL();
    log(update ? u"データ更新開始"_s : u"データ生成開始"_s);

    // The rows go in units of our own: a transaction of the user's stays open around
    // them (savepoints), and only what the unit holds is committed or rolled back. A
    // unit begins with the first statement that needs it.
    const bool userTransaction = FConn.InTransaction() || FConn.ManualTransactions();
    const int depth = FConn.TransactionDepth();
    bool unitOpen = false;
    const auto openUnit = [&] {
        if (unitOpen)
            return;
        FConn.StartTransaction();
        unitOpen = true;
    };
    const auto abandon = qScopeGuard([&] {
        // Whatever failed is on its way up; a session that cannot roll back any more
        // has nothing of the unit left anyway.
        try {
            while (FConn.TransactionDepth() > depth)
                FConn.Rollback();
        } catch (const EDBError &) {
        }
    });

    std::unique_ptr<TDBQuery> keys;
    if (update) {
        keys = std::make_unique<TDBQuery>(&FConn);
        keys->SetParamCreate(false);
        try {
            openUnit();
            keys->Open(keysSQL(FKeys.Primary, target(), FSettings.UpdWhere));
        } catch (const EDBError &e) {
            logLines(Hooks, ExceptionMessage(e));
            return TDataGenOutcome::WhereFailed;
        }
    }

    QList<TPendingRow> pending;
    qint64 committed = 0, logged = 0;
    bool ignoreErrors = false, stop = false, escaped = false;
    const auto logCommitted = [&] {
        // Inside the user's transaction the end of a unit commits nothing: the rows are
        // the server's only once the user commits.
        log(userTransaction ? u"%1 件のデータを書き込みました（まだコミットされていません。ファイル → コミットで確定します）"_s.arg(FRows)
                            : u"%1 件のデータを確定"_s.arg(FRows));
        logged = FRows;
    };
    const auto commitIfDue = [&] {
        if (CommitEvery <= 0 || FRows == 0 || FRows % CommitEvery != 0 || FRows == committed)
            return;
        FConn.Commit();
        unitOpen = false;
        logCommitted();
        committed = FRows;
    };

    // Rows of a plain table go by COPY while they are made, so that the server reads
    // them meanwhile; not when a link value's query has to run between the rows. Outside
    // a transaction of the user's, a COPY that holds a whole commit interval runs alone:
    // the server commits it as the one statement it is, without BEGIN and COMMIT. Such a
    // COPY is sent once its rows are made, and its answer read only once the next
    // interval's rows are made: the server stores and commits one interval while the
    // next one is made.
    const bool stream = !FCopySQL.isEmpty() && FLinks.empty();
    const bool alone = stream && !userTransaction && CommitEvery > 0 && CommitEvery <= qMax(CopyRows, 1);
    struct {
        std::unique_ptr<TDBCopyIn> In;
        QString Text;                  // rows not handed to the COPY yet
        bool Own = false;              // in a savepoint of its own
        bool Alone = false;            // outside any transaction
        std::optional<EDBError> Error; // the COPY failed while the rows went out
        std::unique_ptr<TDBCopyIn> Sent; // an interval alone, its answer still to read
        QList<TPendingRow> SentRows;
    } copy;
    constexpr qsizetype copyPiece = 16 * 1024;
    const auto copyFailed = [&](const EDBError &e) {
        if (!copy.Error)
            copy.Error = e;
        copy.In.reset();
        copy.Text.resize(0);
    };
    const auto copyRow = [&](const QVariantList &Values) {
        if (copy.Error)
            return;
        try {
            // The first row of an interval alone: its COPY starts once all its rows are made.
            if (!copy.In && copy.Text.isEmpty() && alone && !unitOpen)
                copy.Alone = true;
            if (!copy.In && !copy.Alone) {
                copy.Own = false;
                {
                    openUnit();
                    copy.Own = FRows > committed;
                    if (copy.Own)
                        FConn.StartTransaction();
                }
                copy.In = std::make_unique<TDBCopyIn>(FConn, FCopySQL);
            }
            AppendCopyRow(copy.Text, Values);
            if (copy.In && copy.Text.size() >= copyPiece) {
                copy.In->PutRows(copy.Text);
                copy.Text.resize(0);
            }
        } catch (const EDBError &e) {
            copyFailed(e);
        }
    };
    // Ends the COPY of the rows: true when they are in, otherwise Error tells why.
    const auto endCopy = [&](std::optional<EDBError> &Error) {
        try {
            if (copy.In) {
                if (!copy.Text.isEmpty())
                    copy.In->PutRows(copy.Text);
                copy.In->End();
            }
        } catch (const EDBError &e) {
            copyFailed(e);
        }
        copy.In.reset();
        copy.Text.resize(0);
        Error = std::exchange(copy.Error, std::nullopt);
        return !Error;
    };

    // A batch that failed as a whole goes again row by row, each in a savepoint, so that
    // the failing rows are told and the others stay.
    const auto replay = [&](const QList<TPendingRow> &rows, const EDBError &error) {
        if (error.IsCancelled()) {
            escaped = true;
            return;
        }
        for (const TPendingRow &row : rows) {
            openUnit();
            FConn.StartTransaction();
            try {
                execute({row}, target());
                FConn.Commit();
                ++FRows;
                commitIfDue();
            } catch (const EDBError &e) {
                FConn.Rollback();
                if (e.IsCancelled()) {
                    escaped = true;
                    return;
                }
                const QString text = failureText(row, e);
                logLines(Hooks, text);
                if (ignoreErrors)
                    continue;
                const bool goOn = Hooks.AskContinue && Hooks.AskContinue(text, ignoreErrors);
                if (!goOn) {
                    stop = true;
                    return;
                }
            }
        }
    };
    // The answer to the interval sent alone before: counted and told once in, replayed
    // row by row when it failed (alone, the server has rolled it back).
    const auto settle = [&](bool replayFailure) {
        if (!copy.Sent)
            return;
        const std::unique_ptr<TDBCopyIn> sent = std::move(copy.Sent);
        const QList<TPendingRow> rows = std::exchange(copy.SentRows, {});
        try {
            sent->Finish();
        } catch (const EDBError &e) {
            if (replayFailure)
                replay(rows, e);
            return;
        }
        FRows += rows.size();
        committed = FRows;
        if (FRows % CommitEvery == 0)
            logCommitted();
    };
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        const QList<TPendingRow> rows = std::exchange(pending, {});
        std::optional<EDBError> error;
        // A batch goes in one statement (a COPY of its rows when it can) inside the unit.
        bool asBatch = !stream;
        if (stream && std::exchange(copy.Alone, false)) {
            settle(true);
            // The text keeps its room for the next interval.
            const auto emptied = qScopeGuard([&] { copy.Text.resize(0); });
            if (stop || escaped)
                return;
            if (!unitOpen) {
                try {
                    auto in = std::make_unique<TDBCopyIn>(FConn, FCopySQL);
                    in->PutRows(copy.Text);
                    in->EndLater();
                    copy.Sent = std::move(in);
                    copy.SentRows = rows;
                } catch (const EDBError &e) {
                    replay(rows, e);
                }
                return;
            }
            // The replay of a failed interval left a unit of its own open: the rows go
            // inside it.
            asBatch = true;
        } else if (stream) {
            const bool own = std::exchange(copy.Own, false);
            if (endCopy(error)) {
                if (own)
                    FConn.Commit();
                FRows += rows.size();
                commitIfDue();
                return;
            }
            // What the COPY held is rolled back.
            FConn.Rollback();
            if (!own)
                unitOpen = false;
        }
        if (asBatch) {
            // When it fails, its rows go again one by one to tell the failing ones, each
            // in a savepoint so that the others stay. The batch needs a savepoint of its
            // own only when the unit already holds rows.
            openUnit();
            const bool own = FRows > committed;
            if (own)
                FConn.StartTransaction();
            try {
                execute(rows, target());
                if (own)
                    FConn.Commit();
                FRows += rows.size();
                commitIfDue();
                return;
            } catch (const EDBError &e) {
                FConn.Rollback();
                if (!own)
                    unitOpen = false;
                error = e;
            }
        }
        replay(rows, *error);
    };
    // A fixed value that reads a table would see one snapshot for all rows of a batch
    // where rows sent one by one see each other.
    bool readsTables = false;
    for (const TColParams &c : std::as_const(FCols))
        if (c.SetType == stVar && RuleActive(c, FSettings.Mode, FKeys) &&
            FixedExpressionText(c.Variable).contains(u"select"_s, Qt::CaseInsensitive))
            readsTables = true;
    const auto limit = [&] {
        qint64 l = readsTables ? 1 : qMax(FCopySQL.isEmpty() ? BatchRows : CopyRows, 1);
        if (CommitEvery > 0)
            l = qMin<qint64>(l, CommitEvery - FRows % CommitEvery);
        return l;
    };
    const auto add = [&](TPendingRow Row) {
        if (stream)
            copyRow(Row.Values);
        pending << std::move(Row);
        if (pending.size() >= limit())
            flush();
        return !stop && !escaped;
    };
    const auto escapePressed = [&] {
        if (!escaped && Hooks.EscapePressed && Hooks.EscapePressed())
            escaped = true;
        return escaped;
    };

    switch (FSettings.Mode) {
    case gmNormal:
        for (qint64 i = 0; i < FSettings.Count; ++i)
            if (escapePressed() || !add({GenerateValues(i), {}}))
                break;
        break;
    case gmParent: {
        openUnit();
        FMaster = std::make_unique<TDBQuery>(&FConn);
        FMaster->SetParamCreate(false);
        FMaster->Open(u"SELECT * FROM "_s + QuoteCatalogName(FSettings.MastOwner) + u"."_s +
                      QuoteCatalogName(FSettings.MastTable));
        const int from = FSettings.CountFrom, to = FSettings.CountTo;
        for (; !FMaster->Eof() && !stop && !escaped; FMaster->Next()) {
            if (escapePressed())
                break;
            for (int i = 1; i <= to; ++i) {
                if (i > from && datagen::Random(to - i + 2) == 0)
                    break;
                if (!add({GenerateValues(i - 1), {}}))
                    break;
            }
        }
        break;
    }
    case gmUpdate:
        for (qint64 i = 0; !keys->Eof(); keys->Next(), ++i) {
            if (escapePressed() || !add({GenerateValues(i), keyWhere(*keys, FKeys.Primary)}))
                break;
        }
        break;
    }
    if (!escaped && !stop)
        flush();
    // The last interval sent alone is in once the server says so; after Esc its rows
    // are kept as the server committed them, and a failure of it is not asked about.
    settle(!escaped && !stop);

    if (escaped) {
        pending.clear();
        // An open COPY is abandoned, then what the unit holds is rolled back.
        copy.In.reset();
        if (copy.Own)
            FConn.Rollback();
        if (unitOpen)
            FConn.Rollback();
        unitOpen = false;
        log(QString());
        log(u"処理を中断しました。"_s);
        log(QString());
        log(endText(FSettings.Mode));
        return TDataGenOutcome::Escaped;
    }
    if (unitOpen)
        FConn.Commit();
    unitOpen = false;
    // A run whose every row was refused says so with its count too.
    if (FRows == 0 || FRows != logged)
        logCommitted();
    log(QString());
    log(endText(FSettings.Mode));
    return TDataGenOutcome::Done;
}

void TDataGenerator::detachSequences(const QString &Scratch)
{
    // A value drawn from a sequence is gone even when the unit is rolled back: the test
    // draws from temporary copies of the table's sequences instead, each starting where
    // the real one stands. Both a copied default and a fixed value's nextval() use them.
    QHash<QString, QString> copies; // a sequence's oid, its copy
    const auto copyOf = [&](const QString &Oid) {
        if (const auto found = copies.constFind(Oid); found != copies.cend())
            return *found;
        const QString copy = u"pg_temp."_s + QuoteCatalogName(u"datagen_seq_%1"_s.arg(copies.size() + 1));
        TDBQuery read(&FConn);
        read.SetParamCreate(true);
        read.SetSQL(u"SELECT pg_catalog.format_type(seqtypid, NULL), seqincrement, seqmin, seqmax, seqstart, "
                    "seqcycle, seqrelid::pg_catalog.regclass::text FROM pg_catalog.pg_sequence "
                    "WHERE seqrelid = :O::pg_catalog.oid"_s);
        read.Params(0).SetValue(Oid);
        read.Open();
        const QString create = u"CREATE TEMP SEQUENCE %1 AS %2 INCREMENT BY %3 MINVALUE %4 MAXVALUE %5 START WITH %6 %7"_s.arg(
            copy, read.Fields(0)->AsString(), read.Fields(1)->AsString(), read.Fields(2)->AsString(),
            read.Fields(3)->AsString(), read.Fields(4)->AsString(),
            read.Fields(5)->AsBoolean() ? u"CYCLE"_s : u"NO CYCLE"_s);
        const QString sequence = read.Fields(6)->AsString();
        read.Close();
        FConn.ExecSQL(create);
        // Reading a sequence's state draws nothing from it.
        TDBQuery state(&FConn);
        state.SetParamCreate(false);
        state.Open(u"SELECT last_value, is_called FROM "_s + sequence);
        const QString setval = u"SELECT pg_catalog.setval(%1, %2, %3)"_s.arg(
            QuoteLiteral(copy), state.Fields(0)->AsString(), state.Fields(1)->AsBoolean() ? u"true"_s : u"false"_s);
        state.Close();
        FConn.ExecSQL(setval);
        copies.insert(Oid, copy);
        return copy;
    };

    // The copy's defaults.
    struct Default {
        QString Column, Expression, Reference, Oid;
    };
    QList<Default> defaults;
    {
        TDBQuery read(&FConn);
        read.SetParamCreate(true);
        read.SetSQL(u"SELECT a.attname, pg_catalog.pg_get_expr(d.adbin, d.adrelid), "
                    "pg_catalog.quote_literal(s.oid::pg_catalog.regclass::text) || '::regclass', s.oid "
                    "FROM pg_catalog.pg_attrdef d "
                    "JOIN pg_catalog.pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
                    "JOIN pg_catalog.pg_depend p ON p.classid = 'pg_catalog.pg_attrdef'::pg_catalog.regclass "
                    "AND p.objid = d.oid AND p.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass "
                    "JOIN pg_catalog.pg_class s ON s.oid = p.refobjid AND s.relkind = 'S' "
                    "WHERE d.adrelid = :T::pg_catalog.regclass AND a.attgenerated = '' ORDER BY a.attnum"_s);
        read.Params(0).SetValue(Scratch);
        read.Open();
        for (; !read.Eof(); read.Next())
            defaults.append({read.Fields(0)->AsString(), read.Fields(1)->AsString(), read.Fields(2)->AsString(),
                             read.Fields(3)->AsString()});
    }
    for (const Default &d : std::as_const(defaults)) {
        QString expression = d.Expression;
        expression.replace(d.Reference, QuoteLiteral(copyOf(d.Oid)) + u"::regclass"_s);
        FConn.ExecSQL(u"ALTER TABLE "_s + Scratch + u" ALTER COLUMN "_s + QuoteCatalogName(d.Column) +
                      u" SET DEFAULT "_s + expression);
    }

    // The fixed values (a serial column's rule is its default's nextval()).
    static const QRegularExpression nextval(
        uR"(\bnextval\s*\(\s*'((?:[^']|'')*)'\s*(?:::\s*regclass\s*)?\))"_s,
        QRegularExpression::CaseInsensitiveOption);
    TDBQuery resolve(&FConn);
    resolve.SetParamCreate(true);
    resolve.SetSQL(u"SELECT c.oid FROM pg_catalog.pg_class c "
                   "WHERE c.oid = pg_catalog.to_regclass(:N) AND c.relkind = 'S'"_s);
    for (TColParams &c : FCols) {
        if (c.SetType != stVar || !RuleActive(c, FSettings.Mode, FKeys))
            continue;
        const QString text = FixedExpressionText(c.Variable);
        QString rewritten;
        qsizetype copied = 0;
        for (auto it = nextval.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            resolve.Params(0).SetValue(m.captured(1).replace(u"''"_s, u"'"_s));
            resolve.Open();
            const QString oid = resolve.Eof() ? QString() : resolve.Fields(0)->AsString();
            resolve.Close();
            if (oid.isEmpty())
                continue;
            rewritten += QStringView(text).mid(copied, m.capturedStart() - copied);
            rewritten += u"nextval("_s + QuoteLiteral(copyOf(oid)) + u"::regclass)"_s;
            copied = m.capturedEnd();
        }
        if (copied == 0)
            continue;
        rewritten += QStringView(text).mid(copied);
        c.Variable = {rewritten};
    }
}

bool TDataGenerator::Test(const TDataGenHooks &Hooks, const std::function<void(const QString &Scratch)> &Show,
                          const QString &ScratchName)
{
    constexpr int maxRows = 100;
    const QString scratch = u"pg_temp."_s + QuoteCatalogName(ScratchName);
    FRows = 0;
    LoadTemplates(FCols, TemplateFolder);
    FInsertTexts.clear();
    // The copy is made inside a unit of its own: rolling the unit back takes the copy
    // away with everything written into it, whatever happened meanwhile.
    FConn.StartTransaction();
    const auto dropped = qScopeGuard([this] {
        FreeLinkQueries();
        FMaster.reset();
        FConn.Rollback();
    });
    // The copy takes the defaults, so that columns without a rule get what the table
    // would give them.
    FConn.ExecSQL(u"CREATE TEMP TABLE "_s + QuoteCatalogName(ScratchName) + u" (LIKE "_s + target() +
                  u" INCLUDING DEFAULTS INCLUDING IDENTITY INCLUDING GENERATED)"_s);
    // The rules as the user set them come back after the test.
    const TColParamList rules = FCols;
    const auto restored = qScopeGuard([this, &rules] { FCols = rules; });
    detachSequences(scratch);
    PrepareLinkQueries();
    const auto escapePressed = [&] { return Hooks.EscapePressed && Hooks.EscapePressed(); };

    switch (FSettings.Mode) {
    case gmNormal:
        for (qint64 i = 0; i < FSettings.Count && i < maxRows; ++i) {
            executeTestRow({GenerateValues(i), {}}, scratch);
            ++FRows;
        }
        break;
    case gmParent: {
        FMaster = std::make_unique<TDBQuery>(&FConn);
        FMaster->SetParamCreate(false);
        FMaster->Open(u"SELECT * FROM "_s + QuoteCatalogName(FSettings.MastOwner) + u"."_s +
                      QuoteCatalogName(FSettings.MastTable));
        const int from = FSettings.CountFrom, to = FSettings.CountTo;
        for (; !FMaster->Eof() && FRows < maxRows; FMaster->Next()) {
            if (escapePressed())
                return false;
            for (int i = 1; i <= to && FRows < maxRows; ++i) {
                if (i > from && datagen::Random(to - i + 2) == 0)
                    break;
                executeTestRow({GenerateValues(i - 1), {}}, scratch);
                ++FRows;
            }
        }
        break;
    }
    case gmUpdate: {
        FConn.ExecSQL(u"INSERT INTO "_s + scratch + u" SELECT * FROM "_s + target() + u" LIMIT %1"_s.arg(maxRows));
        TDBQuery keys(&FConn);
        keys.SetParamCreate(false);
        try {
            keys.Open(keysSQL(FKeys.Primary, scratch, FSettings.UpdWhere));
            for (qint64 i = 0; !keys.Eof(); keys.Next(), ++i) {
                if (escapePressed())
                    return false;
                executeTestRow({GenerateValues(i), keyWhere(keys, FKeys.Primary)}, scratch);
                ++FRows;
            }
        } catch (const EDataGenValue &e) {
            throw EDataGenValue(u"テストに失敗しました。\r\n"_s + e.message());
        } catch (const EDBError &e) {
            // A failed statement spoils the unit: there is nothing left to show.
            throw EDataGenValue(u"テストに失敗しました。\r\n"_s + ExceptionMessage(e));
        }
        break;
    }
    }
    if (Show)
        Show(scratch);
    return true;
}
