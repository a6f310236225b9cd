// The storage page's statements and clauses as plain functions (see storagesql.h).
#include "relations/storagesql.h"

#include "controls/ktstdctl.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

// Turns a relation's stored options, parents and tablespace into page state, and that state back
// into CREATE clauses or ALTER statements. Option text goes through ParseRelOptions and
// VacuumSettingsOf to LoadedVacuumState, whose Saved copies StorageVacuumAlter later compares with
// the edited values. Options the page does not show travel beside it through StorageKeptOptions
// into StorageWithClause. This table drives those steps: its position is the index p into each
// Values array, so entries must keep the order of the vp constants, and the last field says
// whether the parameter is also written for the TOAST table.
const std::array<TVacuumParamInfo, vpCount> VacuumParams = {{
    {"AUTOVACUUM_VACUUM_THRESHOLD", "VACUUMベースの境界値", "txtVacuumThreshold", "txtToastVacuumThreshold", true},
    {"AUTOVACUUM_ANALYZE_THRESHOLD", "ANALYZEベースの境界値", "txtAnalyzeThreshold", "txtToastAnalyzeThreshold",
     false},
    {"AUTOVACUUM_VACUUM_SCALE_FACTOR", "VACUUMスケール因数", "txtVacuumFactor", "txtToastVacuumFactor", true},
    {"AUTOVACUUM_ANALYZE_SCALE_FACTOR", "ANALYZEスケール因数", "txtAnalyzeFactor", "txtToastAnalyzeFactor", false},
    {"AUTOVACUUM_VACUUM_COST_DELAY", "VACUUMコスト・ディレイ", "txtVaccumDelay", "txtToastVaccumDelay", true},
    {"AUTOVACUUM_VACUUM_COST_LIMIT", "VACUUMコスト・リミット", "txtVacuumLimit", "txtToastVacuumLimit", true},
    {"AUTOVACUUM_FREEZE_MIN_AGE", "最小フリーズ年数", "txtFreezeMin", "txtToastFreezeMin", true},
    {"AUTOVACUUM_FREEZE_MAX_AGE", "最大フリーズ年数", "txtFreezeMax", "txtToastFreezeMax", true},
    {"AUTOVACUUM_FREEZE_TABLE_AGE", "テーブルフリーズ年数", "txtFreezeTable", "txtToastFreezeTable", true},
}};

namespace {

// Indexed by the number of a TStorageType, so the order must match the enum; StorageTypeOfText
// walks the same three entries.
const char *const StorageTypeTexts[] = {"標準", "継承", "一時表"};

const QString Indent = QStringLiteral("    ");
const QString ToastPrefix = QStringLiteral("TOAST.");

// The parameters of one target, each with the prefix it is written with.
struct TTargetView {
    // Target and Prefix are references, so a view must not outlive them. That is why the callers
    // keep their empty prefix in a named local instead of passing a temporary.
    const TVacuumTarget &Target;
    const QString &Prefix;
    bool Toast;
};

bool Applies(const TTargetView &t, int p)
{
    return !t.Toast || VacuumParams[size_t(p)].ForToast;
}

QString Keyword(const TTargetView &t, const char *keyword)
{
    return t.Prefix + QLatin1String(keyword);
}

// Each line ends with a comma, whichever turns out to be last; AppendList takes the final one off.
QString SetLine(const TTargetView &t, const char *keyword, const QString &value)
{
    return Indent + Keyword(t, keyword) + QStringLiteral(" = ") + value.trimmed() + QLatin1Char(',');
}

QString ResetLine(const TTargetView &t, const char *keyword)
{
    return Indent + Keyword(t, keyword) + QLatin1Char(',');
}

// The collected lines as one statement (or clause): the last line loses its comma.
void AppendList(QStringList &Out, const QString &Head, QStringList Lines, bool Statement)
{
    // Without lines not even the head is written, since an empty "WITH ()" or "SET ()" is a syntax
    // error.
    if (Lines.isEmpty())
        return;
    // This relies on every line ending in its comma. Lines is a copy, so the caller's list keeps
    // its text.
    Lines.last().chop(1);
    Out << Head;
    Out << Lines;
    Out << QStringLiteral(")");
    if (Statement)
        Out << QStringLiteral(";");
}

bool IsBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Two spellings of one table name ("s"."p" and s.p) are the same parent.
bool SameParent(const QString &a, const QString &b)
{
    // Both sides are brought to their quoted form first, so the comparison sees names and not the
    // way they were typed.
    return StorageParentSQLName(a) == StorageParentSQLName(b);
}

} // namespace

QString StorageTypeText(TStorageType Type)
{
    return QString::fromUtf8(StorageTypeTexts[int(Type)]);
}

TStorageType StorageTypeOfText(const QString &Text)
{
    for (int i = 0; i < 3; ++i)
        if (Text == QString::fromUtf8(StorageTypeTexts[i]))
            return TStorageType(i);
    // A text that matches no entry counts as a normal table.
    return ptNormal;
}

// ---- reloptions

QMap<QString, QString> ParseRelOptions(const QString &Joined)
{
    QMap<QString, QString> options;
    for (const QString &item : Joined.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equal = item.indexOf(QLatin1Char('='));
        // Skips items without "=" and those with nothing before it. The first "=" splits, so a
        // value may itself contain one.
        if (equal <= 0)
            continue;
        // Names are lowercased because the lookups use lowercased keywords. If a name comes twice,
        // the later value replaces the earlier.
        options.insert(item.left(equal).trimmed().toLower(), item.mid(equal + 1).trimmed());
    }
    return options;
}

std::optional<bool> ParseRelOptionBool(const QString &Value)
{
    const QString v = Value.trimmed().toLower();
    if (v.isEmpty())
        return std::nullopt;
    // The server takes any unique beginning of these words; "o" alone is ambiguous.
    const struct {
        const char *word;
        int minimum;
        bool value;
    } words[] = {{"true", 1, true}, {"false", 1, false}, {"yes", 1, true}, {"no", 1, false},
                 {"on", 2, true},   {"off", 2, false},  {"1", 1, true},    {"0", 1, false}};
    for (const auto &w : words) {
        const QString word = QLatin1String(w.word);
        // The value must be a beginning of the word, not the reverse: "t" is true and "of" is
        // false, while "o" is shorter than the minimum of 2 and "truex" begins no word.
        if (v.size() >= w.minimum && word.startsWith(v))
            return w.value;
    }
    return std::nullopt;
}

QString RelOptionNumberText(const QString &Value)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    const QString v = Value.trimmed();
    // Plain digits are returned as written, so "0.20" keeps its zero and does not look like an
    // edit. Empty text matches as well and stays empty.
    if (plain.match(v).hasMatch())
        return v;
    bool ok = false;
    const double number = v.toDouble(&ok);
    // Text that is no number, infinities, NaN and negatives such as "-1" come back empty, which
    // the page state treats as no value.
    if (!ok || !std::isfinite(number) || number < 0)
        return QString();
    // The 'f' format avoids an exponent: "1e-05" becomes "0.00001". The shortest precision adds no
    // digits beyond those needed to read the same number back.
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

TVacuumSettings VacuumSettingsOf(const QString &JoinedRelOptions)
{
    TVacuumSettings settings;
    const QMap<QString, QString> options = ParseRelOptions(JoinedRelOptions);
    if (options.isEmpty())
        return settings;
    const QString enabledKey = QString::fromLatin1(VacuumEnabledKeyword).toLower();
    if (options.contains(enabledKey)) {
        // EnabledSet records that the flag is stored at all, which Enabled alone cannot tell: a
        // stored "false" gives EnabledSet true and Enabled false. A value that cannot be read
        // counts as false.
        settings.EnabledSet = true;
        settings.Enabled = ParseRelOptionBool(options.value(enabledKey)).value_or(false);
    }
    for (int p = 0; p < vpCount; ++p) {
        const QString key = QString::fromLatin1(VacuumParams[size_t(p)].Keyword).toLower();
        if (options.contains(key))
            settings.Values[size_t(p)] = RelOptionNumberText(options.value(key));
    }
    return settings;
}

// ---- catalog statements

QString StorageParentsSQL(int DBVer)
{
    // By schema and name: a table of the same name in another schema has other parents.
    // A partition's row in pg_inherits names its partitioned table, which is no parent
    // the page could change.
    return QStringLiteral("SELECT N.nspname, C.relname, row_number() OVER (ORDER BY I.inhseqno) "
                          "FROM pg_inherits I "
                          "LEFT JOIN pg_class C ON C.oid = I.inhparent "
                          "LEFT JOIN pg_namespace N ON N.oid = C.relnamespace "
                          "LEFT JOIN pg_class C2 ON C2.oid = I.inhrelid "
                          "LEFT JOIN pg_namespace N2 ON N2.oid = C2.relnamespace "
                          "WHERE N2.nspname = :SCHEMA AND C2.relname = :TBLNAME")
        + (ServerHas(TServerFeature::PartitionedTables, DBVer) ? QStringLiteral(" AND NOT C2.relispartition")
                                                               : QString())
        + QStringLiteral(" ORDER BY I.inhseqno");
}

QString StorageVacuumSQL(int DBVer)
{
    QString kinds = QStringLiteral("'r','s','t'");
    if (ServerHas(TServerFeature::MaterializedViews, DBVer))
        kinds += QStringLiteral(",'m'");
    if (ServerHas(TServerFeature::PartitionedTables, DBVer))
        kinds += QStringLiteral(",'p'");
    // The TOAST relation is joined from the left, so a relation without one still returns its row,
    // with toast_options NULL. The kinds are fixed words from above, not outside text, and can be
    // put in with arg.
    return QStringLiteral("SELECT array_to_string(REL.reloptions, ',') AS rel_options, "
                          "array_to_string(TST.reloptions, ',') AS toast_options "
                          "FROM pg_class REL "
                          "LEFT JOIN pg_class TST ON TST.oid = REL.reltoastrelid "
                          "LEFT JOIN pg_namespace NMS ON NMS.oid = REL.relnamespace "
                          "WHERE NMS.nspname = :SCHEMA AND REL.relname = :TBLNAME "
                          "AND REL.relkind IN (%1) ORDER BY REL.relname")
        .arg(kinds);
}

QString StoragePersistenceSQL()
{
    return QStringLiteral(" SELECT CLS.relpersistence FROM   pg_class CLS LEFT OUTER JOIN pg_namespace     NMS  ON  "
                          "NMS.oid   = CLS.relnamespace WHERE  NMS.nspname = :SCHEMA AND    CLS.relname = :TBLNAME");
}

// In LIKE "_" stands for any character, so "#" escapes it: "pg_toast" is left out, but a schema
// named "pgdata" stays. Sorting by relnamespace groups tables by the schema's oid, not
// alphabetically by its name.
QString StorageParentPickSQL()
{
    // Only plain tables can be inherited from: the server refuses a partitioned table or
    // a partition as a parent.
    return QStringLiteral("SELECT  nspname, c.relname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                          "WHERE C.relkind = 'r' AND NOT C.relispartition "
                          "AND (N.nspname NOT LIKE 'pg#_%' ESCAPE '#' AND N.nspname NOT IN ('information_schema')) "
                          "ORDER BY C.relnamespace, C.relname");
}

// ---- clauses and statements

TVacuumState LoadedVacuumState(const TVacuumSettings &Rel, const TVacuumSettings &Toast)
{
    TVacuumState state;
    // Without an enabled flag on either target the page leaves the settings alone.
    if (Rel.EnabledSet || Toast.EnabledSet) {
        // The page's switch means that settings are stored, not that autovacuum runs: a stored
        // "false" on the table turns AutoVacuum on and leaves Rel.Enabled off.
        state.AutoVacuum = true;
        state.Rel.Enabled = Rel.Enabled;
        state.Toast.Enabled = Toast.Enabled;
        for (int p = 0; p < vpCount; ++p) {
            state.Rel.Values[size_t(p)] = Rel.Values[size_t(p)];
            // Parameters that do not apply to TOAST stay empty in its state, whatever was read for
            // them.
            if (VacuumParams[size_t(p)].ForToast)
                state.Toast.Values[size_t(p)] = Toast.Values[size_t(p)];
        }
    }
    // The Saved copies are taken last, after the values are filled, so an unedited state equals
    // them and StorageVacuumAlter returns nothing.
    state.SavedAutoVacuum = state.AutoVacuum;
    state.Rel.SavedEnabled = state.Rel.Enabled;
    state.Toast.SavedEnabled = state.Toast.Enabled;
    state.Rel.Saved = state.Rel.Values;
    state.Toast.Saved = state.Toast.Values;
    return state;
}

QList<TStorageOption> StorageKeptOptions(const QString &RelJoined, const QString &ToastJoined,
                                         const TVacuumState &Loaded)
{
    QList<TStorageOption> kept;
    const QString enabledKey = QString::fromLatin1(VacuumEnabledKeyword).toLower();
    // Pairs each option text with its loaded target by reference, for use within this call alone.
    const struct {
        const QString &Joined;
        const TVacuumTarget &Target;
        bool Toast;
    } targets[] = {{RelJoined, Loaded.Rel, false}, {ToastJoined, Loaded.Toast, true}};
    for (const auto &t : targets) {
        // In the server's order: a replayed relation then holds them as the old one did.
        for (const QString &item : t.Joined.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qsizetype equal = item.indexOf(QLatin1Char('='));
            if (equal <= 0)
                continue;
            const QString name = item.left(equal).trimmed().toLower();
            // The page writes what it shows; the enabled box writes only "on".
            bool shown = false;
            // A stored "false" must count as not shown: StorageWithClause writes the flag only
            // when it is TRUE, so the "false" would be lost unless it is kept here.
            if (Loaded.AutoVacuum && name == enabledKey)
                shown = t.Target.Enabled;
            // With AutoVacuum off the loop does not run, so even a known parameter, say a
            // threshold stored without the enabled flag, is kept instead of being dropped.
            for (int p = 0; Loaded.AutoVacuum && p < vpCount; ++p)
                if ((!t.Toast || VacuumParams[size_t(p)].ForToast)
                    && name == QString::fromLatin1(VacuumParams[size_t(p)].Keyword).toLower())
                    shown = true;
            if (!shown)
                kept.append({(t.Toast ? QStringLiteral("toast.") : QString()) + name, item.mid(equal + 1).trimmed()});
        }
    }
    return kept;
}

QStringList StorageWithClause(const TVacuumState &State, const QList<TStorageOption> &Kept)
{
    QStringList result;
    const QString none;
    QStringList lines;
    for (const TTargetView t : {TTargetView{State.Rel, none, false}, TTargetView{State.Toast, ToastPrefix, true}}) {
        // Switched off, neither target adds lines of its own; the kept options below are still
        // written.
        if (!State.AutoVacuum)
            break;
        if (t.Target.Enabled)
            lines << SetLine(t, VacuumEnabledKeyword, QStringLiteral("TRUE"));
        for (int p = 0; p < vpCount; ++p)
            if (Applies(t, p) && !IsBlank(t.Target.Values[size_t(p)]))
                lines << SetLine(t, VacuumParams[size_t(p)].Keyword, t.Target.Values[size_t(p)]);
    }
    // What the page now sets itself wins over what it loaded.
    QStringList written;
    // The first word of a trimmed line is its option name: "TOAST.AUTOVACUUM_FREEZE_MIN_AGE = 5,"
    // gives "toast.autovacuum_freeze_min_age", the same form in which StorageKeptOptions names it.
    for (const QString &line : std::as_const(lines))
        written << line.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    // Kept values can be any text the server stored, so they are written as quoted literals,
    // unlike the page's own values.
    for (const TStorageOption &o : Kept)
        if (!written.contains(o.Name.toLower()))
            lines << Indent + o.Name + QStringLiteral(" = ") + QuoteLiteral(o.Value) + QLatin1Char(',');
    // No ";" is added, because the clause continues a CREATE statement.
    AppendList(result, QStringLiteral("WITH ("), lines, false);
    return result;
}

QStringList StorageVacuumAlter(const TVacuumState &State, const QString &Head)
{
    const QString none;
    // Switching off resets every parameter that applies, on both targets, without looking at what
    // was stored; PostgreSQL accepts RESET for an option that is not set.
    const bool turnedOff = State.SavedAutoVacuum && !State.AutoVacuum;
    QStringList sets;
    QStringList resets;
    for (const TTargetView t : {TTargetView{State.Rel, none, false}, TTargetView{State.Toast, ToastPrefix, true}}) {
        if (turnedOff) {
            resets << ResetLine(t, VacuumEnabledKeyword);
            for (int p = 0; p < vpCount; ++p)
                if (Applies(t, p))
                    resets << ResetLine(t, VacuumParams[size_t(p)].Keyword);
            continue;
        }
        // Reached when the switch was off before and still is: values left in the fields must not
        // be written.
        if (!State.AutoVacuum)
            continue;
        // Turning the flag off resets it to the server's default instead of storing FALSE.
        if (t.Target.Enabled != t.Target.SavedEnabled) {
            if (t.Target.Enabled)
                sets << SetLine(t, VacuumEnabledKeyword, QStringLiteral("TRUE"));
            else
                resets << ResetLine(t, VacuumEnabledKeyword);
        }
        for (int p = 0; p < vpCount; ++p) {
            const QString &value = t.Target.Values[size_t(p)];
            if (!Applies(t, p) || value == t.Target.Saved[size_t(p)])
                continue;
            if (IsBlank(value)) {
                // The texts can differ while both are blank, such as "" and " ", and then nothing
                // is to be done. Saved "50" now blank gives a RESET, and saved "50" now "60" gives
                // a SET.
                if (!IsBlank(t.Target.Saved[size_t(p)]))
                    resets << ResetLine(t, VacuumParams[size_t(p)].Keyword);
            } else {
                sets << SetLine(t, VacuumParams[size_t(p)].Keyword, value);
            }
        }
    }
    QStringList result;
    // SET and RESET are separate statements in PostgreSQL, so one edit can yield both, each with
    // its own ";". Either is missing when its list is empty.
    AppendList(result, Head + QStringLiteral(" SET ("), sets, true);
    AppendList(result, Head + QStringLiteral(" RESET ("), resets, true);
    return result;
}

QString StorageParentText(const QString &Schema, const QString &Name)
{
    return QuoteCatalogName(Schema) + QLatin1Char('.') + QuoteCatalogName(Name);
}

QString StorageParentSQLName(const QString &Cell)
{
    // Cells hold either StorageParentText's output or typed text; both pass through here before
    // they reach a statement or a comparison.
    return QuoteQualifiedName(Cell.trimmed(), false, QStringLiteral("."));
}

QString StorageInheritsClause(const QStringList &Cells)
{
    QStringList names;
    for (const QString &cell : Cells)
        if (!IsBlank(cell))
            names << StorageParentSQLName(cell);
    // The empty result tells StorageCreateClauses to leave the clause out.
    if (names.isEmpty())
        return QString();
    return QStringLiteral("INHERITS (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList StorageCreateClauses(const TStorageCreate &Storage, bool Wanted)
{
    QStringList lines;
    // The clauses follow the order of PostgreSQL's CREATE TABLE: INHERITS, WITH, ON COMMIT,
    // TABLESPACE. Appending them in another order would make the statement invalid.
    if (Storage.Table && Wanted) {
        const QString inherits = StorageInheritsClause(Storage.Parents);
        if (!inherits.isEmpty())
            lines << inherits;
    }
    if (Storage.Vacuum && Wanted)
        lines << StorageWithClause(Storage.VacuumState, Storage.KeptOptions);
    // ON COMMIT does not depend on Wanted, so it is written even when the other clauses are not.
    if (Storage.Table && !Storage.OnCommit.isEmpty())
        lines << Storage.OnCommit;
    if (Storage.HasTablespace && Wanted && !IsNullText(Storage.Tablespace))
        lines << QStringLiteral("TABLESPACE ") + QuoteCatalogName(Storage.Tablespace);
    return lines;
}

QStringList StorageParentAlter(const QString &Table, const QList<TStorageParentRow> &Rows,
                               const QList<TStorageParent> &Current)
{
    const QString head = QStringLiteral("ALTER TABLE ") + Table;
    // Every parent that goes is let go before any parent comes, so that a parent the
    // user removed and typed again, or moved to another row, is never inherited twice.
    QStringList dropped;
    QStringList added;
    for (const TStorageParent &parent : Current) {
        const QString old = StorageParentText(parent.Schema, parent.Name);
        // Starts as false, so a loaded parent whose row was deleted or blanked is dropped. LoadPos
        // ties a row to the parent it was loaded from.
        bool kept = false;
        for (const TStorageParentRow &row : Rows)
            if (row.LoadPos == parent.LoadPos && !IsBlank(row.Cell))
                kept = !row.Changed || SameParent(old, row.Cell);
        if (!kept)
            dropped << head + QStringLiteral(" NO INHERIT ") + old << QStringLiteral(";");
    }
    for (const TStorageParentRow &row : Rows) {
        if (IsBlank(row.Cell))
            continue;
        // Position 0 marks a row that was not loaded. Loaded parents must therefore count from 1,
        // as row_number() in StorageParentsSQL does.
        bool isNew = row.LoadPos == 0;
        if (!isNew && row.Changed) {
            for (const TStorageParent &parent : Current)
                if (parent.LoadPos == row.LoadPos)
                    isNew = !SameParent(StorageParentText(parent.Schema, parent.Name), row.Cell);
        }
        if (isNew)
            added << head + QStringLiteral(" INHERIT ") + StorageParentSQLName(row.Cell) << QStringLiteral(";");
    }
    // If two rows loaded as a and b are swapped, the result is NO INHERIT a, NO INHERIT b, INHERIT
    // b, INHERIT a.
    return dropped + added;
}
