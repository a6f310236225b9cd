// Code completion: the token before the caret probed part by part in the catalogs, the
// list decided from what the parts name, its candidates read and shown in the editor's
// completion list. The probes never disturb the user's session and never hold the
// window: see TProbeSession.
#include "sqlwork/codeassist.h"

#include "connection/fobject.h"
#include "connection/fobjectsql.h"
#include "core/fmain.h"
#include "core/ktcatalog.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "core/ktparse.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqltext.h"
#include "platform/db/serverfeature.h"
#include "sqlwork/fsql.h"
#include "sqlwork/fsqltext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>

#include <memory>
#include <vector>

namespace {

// ---- Probes and list parts --------------------------------------------------------------

enum class TGate { Always, FirstPart, ProcedureKind, EDB, MaterializedViews, Aggregates };

// One row describes how a kind of object is looked up. Owner and Name are conditions with one
// parameter name each, and the SQL joins them in that order, because probeFinds fills the values
// by position: the schema first, then the name.
struct TProbeDef {
    TCodeAssistProbe Probe;
    TObjType Code;          // 0: no catalog fragment (alias, schema)
    const char *Column;
    const char *Owner;
    const char *Name;
    // What a hit makes of the part. DecideCodeAssist looks only at this, so a table, a view and a
    // materialized view are handled alike, and Other leads to no list.
    TCodeAssistKind Kind;
    TGate Gate;
    bool PassEDB;           // the kinds whose catalog fragment differs on Advanced Server
};

// In the order they run for a part; the first that finds the name decides its kind.
constexpr TProbeDef ProbeDefs[] = {
    {TCodeAssistProbe::Table, otTable, "TblInf.relname", "TblNsp.nspname = :OWNER", "TblInf.relname = :TBLNM",
     TCodeAssistKind::Relation, TGate::Always, false},
    {TCodeAssistProbe::View, otView, "TblInf.relname", "TblNsp.nspname = :OWNER", "TblInf.relname = :VIWNM",
     TCodeAssistKind::Relation, TGate::Always, false},
    {TCodeAssistProbe::Alias, 0, "", "", "", TCodeAssistKind::Alias, TGate::FirstPart, false},
    {TCodeAssistProbe::Schema, 0, "", "", "", TCodeAssistKind::Schema, TGate::FirstPart, false},
    {TCodeAssistProbe::Index, otIndex, "C.relname", "N.nspname = :OWNER", "C.relname = :IDXNM",
     TCodeAssistKind::Other, TGate::Always, false},
    {TCodeAssistProbe::Function, otFunction, "DISTINCT Prc.proname", "Nms.nspname = :OWNER", "Prc.proname = :FNCNM",
     TCodeAssistKind::Other, TGate::Always, true},
    {TCodeAssistProbe::Procedure, otProcedure, "DISTINCT Prc.proname", "Nms.nspname = :OWNER",
     "Prc.proname = :FNCNM", TCodeAssistKind::Other, TGate::ProcedureKind, true},
    {TCodeAssistProbe::Package, otPackage, "DISTINCT pac.pkgname", "Nms.nspname = :OWNER", "pac.pkgname = :FNCNM",
     TCodeAssistKind::Other, TGate::EDB, true},
    {TCodeAssistProbe::Type, otType, "T.typname", "N.nspname = :OWNER", "T.typname = :TYPNM",
     TCodeAssistKind::Other, TGate::Always, false},
    {TCodeAssistProbe::Trigger, otTrigger, "DISTINCT TrgInf.tgname",
     "(TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER)", "TrgInf.tgname = :TRGNM",
     TCodeAssistKind::Other, TGate::Always, false},
    {TCodeAssistProbe::Sequence, otSequence, "C.relname", "N.nspname = :OWNER", "C.relname = :SEQNM",
     TCodeAssistKind::Other, TGate::Always, false},
    {TCodeAssistProbe::Constraint, otConstraint, "ConInf.conname", "ConNsp.nspname = :OWNER",
     "ConInf.conname = :CONNM", TCodeAssistKind::Other, TGate::Always, false},
    {TCodeAssistProbe::Rule, otRule, "DISTINCT r.rulename", "ns.nspname = :OWNER", "r.rulename = :RULENM",
     TCodeAssistKind::Other, TGate::Always, false},
    {TCodeAssistProbe::MView, otMView, "TblInf.relname", "TblNsp.nspname = :OWNER", "TblInf.relname = :MVIWNM",
     TCodeAssistKind::Relation, TGate::MaterializedViews, false},
    {TCodeAssistProbe::Aggregate, otAggregate, "DISTINCT Prc.proname", "Nms.nspname = :OWNER",
     "Prc.proname = :AGRGNM", TCodeAssistKind::Other, TGate::Aggregates, false},
    {TCodeAssistProbe::Synonym, otSynonym, "DISTINCT Syn.synname", "Nms.nspname = :OWNER", "Syn.synname = :SYNNM",
     TCodeAssistKind::Other, TGate::EDB, false},
    {TCodeAssistProbe::DBLink, otDBLink, "DISTINCT Lnk.lnkname", "Nsp.nspname = :OWNER", "Lnk.lnkname = :SYNNM",
     TCodeAssistKind::Other, TGate::EDB, true},
};

// A probe without a row falls back to the first one, the table's, so a new probe needs its row in
// ProbeDefs before it is used.
const TProbeDef &probeDef(TCodeAssistProbe probe)
{
    for (const TProbeDef &def : ProbeDefs)
        if (def.Probe == probe)
            return def;
    return ProbeDefs[0];
}

// Tells whether a probe makes sense for this part and this server. Aliases and schemas can stand
// only at the front of a name, so their gate closes from the second part on. The version gates
// keep out queries on catalogs or kinds the server does not have.
bool gateOpen(TGate gate, int partIndex, int dbVer, bool edb)
{
    switch (gate) {
    case TGate::Always: return true;
    case TGate::FirstPart: return partIndex == 0;
    case TGate::ProcedureKind: return ServerHas(TServerFeature::Procedures, dbVer, edb);
    case TGate::EDB: return edb;
    case TGate::MaterializedViews: return ServerHas(TServerFeature::MaterializedViews, dbVer);
    case TGate::Aggregates: return ServerHas(TServerFeature::AggregateObjects, dbVer);
    }
    return false;
}

// The members of the objects-of-a-schema query, in the order they are joined.
struct TObjectPart {
    TCodeAssistProbe Probe;
    // Written into the query as a constant and read back from its rows, where
    // CodeAssistObjectImage uses it as the key to the object code. The texts must therefore stay
    // distinct.
    const char *TypeText;
    // First sort key of the list. Functions, procedures and packages share 4, so they are sorted
    // among each other by name.
    int ObjNo;
};
constexpr TObjectPart ObjectParts[] = {
    {TCodeAssistProbe::Table, "TABLE", 1},
    {TCodeAssistProbe::View, "VIEW", 2},
    {TCodeAssistProbe::Index, "INDEX", 3},
    {TCodeAssistProbe::Function, "FUNCTION", 4},
    {TCodeAssistProbe::Procedure, "PROCEDURE", 4},
    {TCodeAssistProbe::Package, "PACKAGE", 4},
    {TCodeAssistProbe::Type, "TYPE", 5},
    {TCodeAssistProbe::Trigger, "TRIGGER", 6},
    {TCodeAssistProbe::Sequence, "SEQUENCE", 7},
    {TCodeAssistProbe::Constraint, "CONSTRAINT", 8},
    {TCodeAssistProbe::Rule, "RULE", 9},
    {TCodeAssistProbe::MView, "MATERIALIZED VIEW", 10},
    {TCodeAssistProbe::Aggregate, "AGGREGATE", 11},
    {TCodeAssistProbe::Synonym, "SYNONYM", 14},
    {TCodeAssistProbe::DBLink, "DBLINK", 15},
};

// "SELECT <column> FROM ... WHERE ... AND <owner>": the part every probe and list member
// shares.
QString selectOfKind(const TProbeDef &def, const QString &selectList, int dbVer, bool edb)
{
    QString from, where;
    // Kinds whose fragment is the same on both servers are asked with false, whatever the server
    // is.
    GetCatalogFromWhere(def.Code, from, where, dbVer, def.PassEDB && edb);
    // The fragment may come without a condition of its own; the owner test then has to open the
    // WHERE clause instead of extending it.
    return QStringLiteral("SELECT ") + selectList + from + where
        + (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + QLatin1String(def.Owner);
}

// Images of the candidates that are no objects.
constexpr int ReservedWordImage = 10;
constexpr int KeyColumnImage = 46;

// A mode not named here gets -1, the value that the star row and columns outside the key also
// carry.
int argumentImage(const QString &mode)
{
    if (mode == QLatin1String("i"))
        return 80;
    if (mode == QLatin1String("o"))
        return 81;
    if (mode == QLatin1String("b"))
        return 82;
    return -1;
}

// Runs a probe; true when it found the name.
bool probeFinds(TDBQuery &query, const QString &sql, const QStringList &values)
{
    // The query is shared by all probes of a request, so it is closed before its text changes and
    // again once the answer is known. Whether a row exists is all that counts; its content is not
    // read.
    query.Close();
    query.SetParamCreate(true);
    query.SetSQL(sql);
    for (int i = 0; i < values.size() && i < query.ParamCount(); ++i)
        query.Params(i).SetAsString(values[i]);
    query.Open();
    const bool found = !query.IsEmpty();
    query.Close();
    return found;
}

// ---- Where the probes run ----------------------------------------------------------------

int g_timeLimitMs = 2000;

// While the probes wait for the server: the program paints and its timers run; keys and
// input-method results typed meanwhile are held (to be handed to the editor afterwards,
// in order), clicks are dropped, and no shortcut fires. Esc, or the time limit, gives
// the probes up.
class TProbeWait : public QObject {
public:
    // The filter sits on the application, so it sees the events of every widget and not just the
    // editor's. One object covers a whole request: the time limit holds for all its probes
    // together, not for each.
    TProbeWait()
    {
        m_clock.start();
        if (qApp)
            qApp->installEventFilter(this);
    }
    // Stopping twice does no harm, since removing a filter that is not installed has no effect.
    // The destructor thus covers the paths that have already called Stop or Replay.
    ~TProbeWait() override { Stop(); }

    // The session's wait hook: true gives the statement up.
    bool Hook()
    {
        // Called again and again while a statement waits. At the default limit the probes are
        // given up after 2000 ms.
        if (m_clock.elapsed() >= g_timeLimitMs)
            m_gaveUp = true;
        // Events are processed at most about every 40 ms, and on the first call, when the timer is
        // not yet valid. The timer starts before the events run, so a call made from within them
        // in that time does not process events again. Esc may be seen during this step, which is
        // why the flag is returned only afterwards.
        if (!m_gaveUp && (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= 40)) {
            m_sincePaint.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return m_gaveUp;
    }
    bool GaveUp() const { return m_gaveUp; }
    // Keys were typed while the probes waited.
    bool TypedOn() const { return !m_held.empty(); }

    void Stop()
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }
    // The held input, in order, to the editor it was typed into: it was typed without
    // the list in view, so it is text, never a choice in the list.
    void Replay(QWidget *editor)
    {
        // The filter has to go first, or it would catch the replayed events once more and hold
        // them again.
        Stop();
        for (std::unique_ptr<QEvent> &event : m_held)
            if (editor)
                QCoreApplication::postEvent(editor, event.release());
        // Posted events now belong to Qt. Without an editor nothing was released, and clearing the
        // list deletes the events; it also leaves nothing for a second Replay to send.
        m_held.clear();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            // An accepted override tells Qt to deliver the key as an ordinary key press instead of
            // firing a shortcut. That press then arrives here and is held.
            e->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
                m_gaveUp = true;
                // Remembered so that the release of Esc is swallowed too; otherwise the editor
                // would get a release without its press.
                m_escape = true;
                return true;
            }
            [[fallthrough]];
        case QEvent::KeyRelease:
            if (m_escape && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
                return true;
            [[fallthrough]];
        case QEvent::InputMethod:
            // The event belongs to its sender and ends with its delivery, so a copy is kept. The
            // receiver is not recorded: Replay sends everything to the editor.
            m_held.emplace_back(e->clone());
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

private:
    QElapsedTimer m_clock;
    QElapsedTimer m_sincePaint;
    bool m_gaveUp = false;
    bool m_escape = false;
    std::vector<std::unique_ptr<QEvent>> m_held;
};

// Finds the helper query by its object name among the window's direct children, or creates it
// once. The window owns it, so later requests reuse it and it goes with the window.
TDBQuery &keyQueryOf(QWidget *window, TDBConnection *connection)
{
    auto *query = window->findChild<TDBQuery *>(QStringLiteral("qryCodeAssistKey"), Qt::FindDirectChildrenOnly);
    if (!query) {
        query = new TDBQuery(window);
        query->setObjectName(QStringLiteral("qryCodeAssistKey"));
    }
    if (query->Connection() != connection)
        query->SetConnection(connection);
    return *query;
}

QStringList editorLines(const TktMemo &memo)
{
    const TEditorStrings &lines = *memo.Lines();
    QStringList list;
    const int count = lines.Count();
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(lines.Get(i));
    return list;
}

} // namespace

// ---- The plain pieces ---------------------------------------------------------------------

QString CatalogIdent(const QString &Name)
{
    bool quoted = false;
    const QString name = TypedName(Name, quoted);
    // Follows the server's rule for names: Orders is looked up as orders, while a quoted name
    // keeps its case.
    return quoted ? name : name.toLower();
}

QStringList SplitCodeAssistToken(const QString &Token, bool &PrefixMode)
{
    PrefixMode = !Token.endsWith(u'.');
    return (PrefixMode ? Token : Token.chopped(1)).split(u'.');
}

QList<TCodeAssistProbe> CodeAssistProbes(int PartIndex, int DBVer, bool PostgresPlus)
{
    QList<TCodeAssistProbe> probes;
    for (const TProbeDef &def : ProbeDefs)
        if (gateOpen(def.Gate, PartIndex, DBVer, PostgresPlus))
            probes.append(def.Probe);
    return probes;
}

TCodeAssistKind CodeAssistProbeKind(TCodeAssistProbe Probe)
{
    return probeDef(Probe).Kind;
}

// The schema query binds one value, the others two. The escape makes the underscore literal, so
// pg_toast is left out while a schema called pgdata can be found. An alias has no SQL, since it is
// looked up in the statement text.
QString CodeAssistProbeSQL(TCodeAssistProbe Probe, int DBVer, bool PostgresPlus)
{
    if (Probe == TCodeAssistProbe::Schema)
        return QStringLiteral("SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg#_%' escape '#') "
                              "OR nspname = 'pg_catalog') AND nspname = :SCHNM");
    if (Probe == TCodeAssistProbe::Alias)
        return {};
    const TProbeDef &def = probeDef(Probe);
    return selectOfKind(def, QLatin1String(def.Column), DBVer, PostgresPlus) + QStringLiteral(" AND ")
        + QLatin1String(def.Name);
}

// Joins one SELECT for each kind the server has. The caller sets one parameter for the whole text,
// so the :OWNER repeated in the members has to count as a single parameter. The part index 0 has
// no effect here, because no member uses the first-part gate.
QString CodeAssistObjectsSQL(int DBVer, bool PostgresPlus)
{
    QStringList parts;
    for (const TObjectPart &part : ObjectParts) {
        const TProbeDef &def = probeDef(part.Probe);
        if (!gateOpen(def.Gate, 0, DBVer, PostgresPlus))
            continue;
        // The column may start with DISTINCT, which then covers all three items: a function with
        // several overloads gives one row.
        const QString selectList = QStringLiteral("%1 AS ObjNm, '%2' AS ObjTyp, %3 AS ObjNo")
                                       .arg(QLatin1String(def.Column), QLatin1String(part.TypeText))
                                       .arg(part.ObjNo);
        parts.append(selectOfKind(def, selectList, DBVer, PostgresPlus));
    }
    return parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY ObjNo, ObjNm");
}

// The type code of an object serves as its image index. A text that is not in ObjectParts gives
// -1.
int CodeAssistObjectImage(const QString &TypeText)
{
    for (const TObjectPart &part : ObjectParts)
        if (TypeText == QLatin1String(part.TypeText))
            return probeDef(part.Probe).Code;
    return -1;
}

QString CodeAssistColumnsSQL(int DBVer)
{
    // Partitioned and foreign tables are tables here too: the table probe finds them.
    QString sql = QStringLiteral(
        "SELECT Col.column_name, Typ.typname, Col.character_maximum_length, Col.numeric_precision, "
        "Col.numeric_scale, Col.column_default, Dsc.description, Att.attnum AS ORDNO "
        "FROM information_schema.columns AS Col "
        "LEFT JOIN pg_namespace AS Nms ON Col.table_schema = Nms.nspname "
        "LEFT JOIN pg_class AS Cls ON Col.table_name = Cls.relname AND Nms.oid = Cls.relnamespace "
        "LEFT JOIN pg_description AS Dsc ON Cls.oid = Dsc.objoid AND Col.ordinal_position = Dsc.objsubid "
        "LEFT JOIN pg_attribute AS Att ON Cls.oid = Att.attrelid AND Col.column_name = Att.attname "
        "LEFT JOIN pg_type AS Typ ON Att.atttypid = Typ.oid "
        "WHERE (Cls.relkind = 'r' OR Cls.relkind = 'v' OR Cls.relkind = 'p' OR Cls.relkind = 'f') "
        "AND Col.table_schema = :OWNER AND Col.table_name = :TBLNM "
        "AND Att.attnum > 0 AND Att.attisdropped = False");
    // Materialized views do not appear in information_schema.columns, so their columns come from
    // pg_attribute. They get zeros for the sizes, in the same column order as the first SELECT, as
    // the union needs. Both members use the same two parameter names, so the caller still binds
    // two values.
    if (ServerHas(TServerFeature::MaterializedViews, DBVer))
        sql += QStringLiteral(
            " UNION ALL SELECT Att2.attname, format_type(Att2.atttypid, null), 0, 0, 0, NULL, '', Att2.attnum AS ORDNO "
            "FROM pg_class AS Cls2 "
            "LEFT JOIN pg_namespace AS Nms2 ON Cls2.relnamespace = Nms2.oid "
            "LEFT JOIN pg_attribute AS Att2 ON Cls2.oid = Att2.attrelid "
            "LEFT JOIN pg_description AS Dsc2 ON Cls2.oid = Dsc2.objoid AND Att2.attnum = Dsc2.objsubid "
            "WHERE Cls2.relkind = 'm' AND Nms2.nspname = :OWNER AND Cls2.relname = :TBLNM "
            "AND Att2.attnum > 0 AND Att2.attisdropped = False");
    return sql + QStringLiteral(" ORDER BY ORDNO");
}

// Reads the names from the attributes of the index behind the primary key and not from the table,
// so they come in the order of the key. A table without a primary key gives no rows.
QString CodeAssistKeyColumnsSQL()
{
    return QStringLiteral(
        "SELECT Att.attname FROM pg_constraint AS Con "
        "LEFT JOIN pg_namespace AS Nms ON Con.connamespace = Nms.oid "
        "LEFT JOIN pg_class AS Cls ON Con.conindid = Cls.oid "
        "LEFT JOIN pg_attribute AS Att ON Cls.oid = Att.attrelid "
        "LEFT JOIN pg_class AS Cls2 ON Con.conrelid = Cls2.oid "
        "WHERE Con.contype = 'p' AND Att.attnum > 0 AND Nms.nspname = :OWNER AND Cls2.relname = :TBLNM "
        "ORDER BY Cls2.relname, Att.attnum");
}

// Works in two steps: separator lines around the caret bound a block, then the terminators inside
// the block bound the statement. A caret on a separator line belongs to no statement and gives an
// empty text.
QString CodeAssistStatementText(const QStringList &Lines, int CaretLine, int CaretIndex)
{
    const int count = int(Lines.size());
    if (count == 0)
        return {};
    const int caret = std::clamp(CaretLine, 0, count - 1);
    if (IsStatementSeparator(Lines[caret]))
        return {};
    int first = caret;
    while (first > 0 && !IsStatementSeparator(Lines[first - 1]))
        --first;
    int last = caret;
    while (last + 1 < count && !IsStatementSeparator(Lines[last + 1]))
        ++last;
    const QString block = StatementText(Lines.mid(first, last - first + 1));
    // Turns the caret into an offset in the block, with 2 for the line break after each earlier
    // line. With the lines "select 1;" and "select x" and the caret at index 3 of the second, it
    // is 3 + 9 + 2 = 14. The terminator at 8 lies before it, so the statement starts at 9.
    qsizetype caretAt = std::clamp<qsizetype>(CaretIndex, 0, Lines[caret].size());
    for (int i = first; i < caret; ++i)
        caretAt += Lines[i].size() + 2;
    // Inside the block the statement ends where the server's client would end it.
    qsizetype from = 0;
    qsizetype to = block.size();
    for (const qsizetype end : StatementTerminators(block)) {
        // A caret directly in front of a semicolon still belongs to the statement it closes; one
        // directly behind it belongs to the next. The loop stops at the first terminator not
        // before the caret, so they must come in ascending order.
        if (end < caretAt) {
            from = end + 1;
        } else {
            to = end;
            break;
        }
    }
    return block.mid(from, to - from);
}

// Returns the table as the statement writes it, perhaps with a schema in front, or an empty
// string. Where an alias occurs more than once, the first match counts.
QString FindAliasTable(const QString &Statement, const QString &Alias)
{
    // Only a text that holds the alias somewhere can give it to a table; most probes of
    // a name that is no alias end here without a parse.
    if (Alias.isEmpty() || !Statement.contains(Alias, Qt::CaseInsensitive))
        return {};
    // The tables read before a parse that stopped early still count.
    TktParseList tables;
    ParseStatementTables(RunLinesOfText(Statement), false, tables);
    for (int i = 0; i < tables.Count(); ++i)
        if (tables.Alias(i).compare(Alias, Qt::CaseInsensitive) == 0)
            return tables.ObjectName(i);
    return {};
}

TCodeAssistPlan DecideCodeAssist(const QStringList &Parts, const QList<TCodeAssistKind> &Kinds,
                                 const QString &DefaultSchema)
{
    using K = TCodeAssistKind;
    // Parts and Kinds run side by side, one kind for each part. Unequal lengths, or a combination
    // that no branch below names, such as one with Other, leave the plan as it was constructed.
    TCodeAssistPlan plan;
    if (Parts.size() != Kinds.size())
        return plan;
    // The schema and relation an alias stands for.
    auto aliasTarget = [&](const QString &objectName) {
        // This name comes from the statement text, so it still has to be brought to the catalog's
        // spelling: Sales.Orders becomes the schema sales and the relation orders. A name without
        // a dot is taken from the default schema.
        const qsizetype dot = objectName.indexOf(u'.');
        if (dot < 0) {
            plan.Schema = DefaultSchema;
            plan.Relation = CatalogIdent(objectName);
        } else {
            plan.Schema = CatalogIdent(objectName.left(dot));
            plan.Relation = CatalogIdent(objectName.mid(dot + 1));
        }
    };
    const QList<K> &k = Kinds;
    if (k == QList<K>{K::Prefix}) {
        plan = {TCodeAssistList::ObjectsAndWords, DefaultSchema, {}, Parts[0]};
    } else if (k == QList<K>{K::Schema}) {
        plan = {TCodeAssistList::Objects, Parts[0], {}, {}};
    } else if (k == QList<K>{K::Relation}) {
        plan = {TCodeAssistList::Columns, DefaultSchema, Parts[0], {}};
    } else if (k == QList<K>{K::Alias}) {
        plan.List = TCodeAssistList::Columns;
        aliasTarget(Parts[0]);
    } else if (k == QList<K>{K::Schema, K::Prefix}) {
        plan = {TCodeAssistList::Objects, Parts[0], {}, Parts[1]};
    } else if (k == QList<K>{K::Schema, K::Relation}) {
        plan = {TCodeAssistList::Columns, Parts[0], Parts[1], {}};
    } else if (k == QList<K>{K::Relation, K::Prefix}) {
        plan = {TCodeAssistList::Columns, DefaultSchema, Parts[0], Parts[1]};
    } else if (k == QList<K>{K::Alias, K::Prefix}) {
        plan.List = TCodeAssistList::Columns;
        plan.Prefix = Parts[1];
        aliasTarget(Parts[0]);
    } else if (k == QList<K>{K::Schema, K::Relation, K::Prefix}) {
        plan = {TCodeAssistList::Columns, Parts[0], Parts[1], Parts[2]};
    }
    // Done once here so that every branch hands on the prefix in the same case: ord becomes ORD.
    plan.Prefix = plan.Prefix.toUpper();
    return plan;
}

// First finds out what each part names, then lets DecideCodeAssist choose the list, then reads it.
// Most ways out return an empty result, which the caller takes as nothing to show. For
// "sales.orders." the first part is found as a schema, the second as a table in it, and the plan
// is that table's columns.
TCodeAssistCandidates CollectCodeAssist(const TCodeAssistInput &Input, TDBQuery &Query, TDBQuery &KeyQuery)
{
    TCodeAssistCandidates result;
    // Catalog rows are never edited: the queries need not learn whether they could be.
    const bool readOnly = Query.ReadOnly(), keyReadOnly = KeyQuery.ReadOnly();
    Query.SetReadOnly(true);
    KeyQuery.SetReadOnly(true);
    // The guard gives both queries their setting back on every way out, also when a probe throws.
    const auto restore = qScopeGuard([&] {
        Query.SetReadOnly(readOnly);
        KeyQuery.SetReadOnly(keyReadOnly);
    });
    bool prefixMode = false;
    QStringList parts = SplitCodeAssistToken(Input.Token, prefixMode);
    // The longest form with a list is schema, relation and prefix.
    if (parts.size() > 3)
        return result;

    QList<TCodeAssistKind> kinds;
    for (int i = 0; i < parts.size(); ++i) {
        // The last part is still being typed, so it is not looked up; it later narrows the list.
        if (prefixMode && i == parts.size() - 1) {
            kinds.append(TCodeAssistKind::Prefix);
            break;
        }
        // The first part is looked up in the user's schema, a later one in the schema that the
        // first part names.
        const QString owner = i == 0 ? Input.Schema : parts[0];
        bool found = false;
        for (TCodeAssistProbe probe : CodeAssistProbes(i, Input.DBVer, Input.PostgresPlus)) {
            if (probe == TCodeAssistProbe::Alias) {
                // The statement is fetched only when this probe is reached, after the table and
                // view probes found nothing. The part is then replaced by the table's name,
                // because DecideCodeAssist needs the relation and not the alias.
                const QString table = Input.Statement ? FindAliasTable(Input.Statement(), parts[i]) : QString();
                found = !table.isEmpty();
                if (found)
                    parts[i] = table;
            } else if (probe == TCodeAssistProbe::Schema) {
                found = probeFinds(Query, CodeAssistProbeSQL(probe, Input.DBVer, Input.PostgresPlus), {parts[i]});
            } else {
                found = probeFinds(Query, CodeAssistProbeSQL(probe, Input.DBVer, Input.PostgresPlus), {owner, parts[i]});
            }
            if (found) {
                kinds.append(CodeAssistProbeKind(probe));
                break;
            }
        }
        // A part that names nothing ends the search: what follows it could not be placed.
        if (!found)
            return result;
    }

    const TCodeAssistPlan plan = DecideCodeAssist(parts, kinds, Input.Schema);
    result.Prefix = plan.Prefix;
    switch (plan.List) {
    case TCodeAssistList::None:
        return result;
    case TCodeAssistList::ObjectsAndWords:
    case TCodeAssistList::Objects: {
        const bool words = plan.List == TCodeAssistList::ObjectsAndWords;
        if (words && Input.ProgramOID != 0
            && (Input.ProgramType == otProcedure || Input.ProgramType == otFunction
                || Input.ProgramType == otPackageBody)) {
            // The arguments are read through the same query as the objects below, so they have to
            // be finished first. They come ahead of the objects in the list. Arguments without a
            // name cannot be typed and are skipped.
            FncArgArray args;
            if (GetFunctionArgs(Input.ProgramOID, Query, args, Input.DBVer))
                for (const TFuncArgument &arg : args)
                    if (!arg.strArgName.isEmpty())
                        result.Add(arg.strArgName, arg.strTypeNaCon, argumentImage(arg.strMode));
        }
        Query.Close();
        Query.SetParamCreate(true);
        Query.SetSQL(CodeAssistObjectsSQL(Input.DBVer, Input.PostgresPlus));
        Query.Params(0).SetAsString(plan.Schema);
        Query.Open();
        TDBField *name = Query.Fields(0);
        TDBField *type = Query.Fields(1);
        for (; !Query.Eof(); Query.Next()) {
            const QString typeText = type->AsString();
            result.Add(name->AsString(), typeText, CodeAssistObjectImage(typeText));
        }
        if (words)
            for (const QString &word : Input.ReservedWords)
                result.Add(word, QStringLiteral("KEYWORD"), ReservedWordImage);
        return result;
    }
    case TCodeAssistList::Columns:
        break;
    }

    Query.Close();
    Query.SetParamCreate(true);
    Query.SetSQL(CodeAssistColumnsSQL(Input.DBVer));
    Query.Params(0).SetAsString(plan.Schema);
    Query.Params(1).SetAsString(plan.Relation);
    Query.Open();
    // Without columns the result stays empty, so no list appears with just the star in it.
    if (Query.IsEmpty())
        return result;
    // A second query is needed because the first still stands on the column rows. The key names
    // are read completely before the loop, which then only looks them up.
    KeyQuery.Close();
    KeyQuery.SetParamCreate(true);
    KeyQuery.SetSQL(CodeAssistKeyColumnsSQL());
    KeyQuery.Params(0).SetAsString(plan.Schema);
    KeyQuery.Params(1).SetAsString(plan.Relation);
    KeyQuery.Open();
    QStringList keys;
    for (; !KeyQuery.Eof(); KeyQuery.Next())
        keys.append(KeyQuery.Fields(0)->AsString());
    KeyQuery.Close();

    result.Columns = true;
    result.Add(QStringLiteral("*"), QString(), -1);
    for (; !Query.Eof(); Query.Next()) {
        const QString column = Query.Fields(0)->AsString();
        const QString typeName = Query.Fields(1)->AsString();
        const QString size =
            GetColumnSizeText(typeName, Query.Fields(2)->Value(), Query.Fields(3)->Value(), Query.Fields(4)->Value());
        result.Add(column, size.isEmpty() ? typeName : typeName + u'(' + size + u')',
                   keys.contains(column) ? KeyColumnImage : -1);
    }
    return result;
}

// ---- The routine ------------------------------------------------------------------------

int SetCodeAssistTimeLimit(int Milliseconds)
{
    // Returns the limit that was in force, so a caller can put it back afterwards.
    return std::exchange(g_timeLimitMs, Milliseconds);
}

// Collects the input, runs the probes while TProbeWait keeps the window alive, and opens the list
// if the user is still waiting for it. An editor that already shows a list is left alone.
void ShowCodeAssist(const TCodeAssistRequest &Request)
{
    if (!Option.CodeAssist || !Request.Editor || !Request.Window || !Request.Query || Request.Editor->CodeAssist)
        return;
    TDBConnection *main = Request.Query->Connection();
    if (!main)
        return;
    // Events are processed while the probes wait, so the editor or the window may be destroyed in
    // the meantime. The guarded pointers then turn null and are tested before the list is built.
    const QPointer<TktMemo> memo = Request.Editor;
    const QPointer<QWidget> window = Request.Window;

    TCodeAssistInput input;
    input.Token = memo->GetCodeAssistToken();
    input.Statement = [&memo] {
        if (!memo)
            return QString();
        // The caret's index in its line, counted from the line's first (wrapped) row.
        const int row = memo->Row();
        // Rows are what the screen shows, and a long line may take several. If it fills rows 4 to
        // 6 with the caret in row 6, the walk goes back to row 4, because row 3 ends with a real
        // line break.
        int lineStart = row;
        while (lineStart > 0 && memo->ListRow(lineStart - 1) != raCrlf)
            --lineStart;
        return CodeAssistStatementText(editorLines(*memo), memo->RowToLines(row),
                                       memo->RowColToCharCount(lineStart, row, memo->Col()));
    };
    input.ReservedWords = memo->ReserveWordList().Strings();
    input.Schema = Request.Schema;
    input.DBVer = Request.DBVer;
    input.PostgresPlus = Request.PostgresPlus;
    input.ProgramOID = Request.ProgramOID;
    input.ProgramType = Request.ProgramType;

    // Declared outside the try block so that the handlers can still replay the held keys. It also
    // outlives the hook, which refers to it and is taken off the session when the block ends.
    TProbeWait wait;
    const TDBWaitHook hook = [&wait] { return wait.Hook(); };
    TCodeAssistCandidates candidates;
    try {
        // The probes are the program's own reads: they never begin or use the user's
        // transaction (each goes back by itself, with its locks, where they run inside it), and
        // go to the logon's second session while that has taken no snapshot yet or has failed,
        // or a statement of the window's session is under way. They wait through the probe's
        // own hook, which gives up where the user typed on: set on the window's session (the
        // second one waits through it), unless that session waits itself, whose hook runs now.
        TDBConnection *waits = main->Waiting() ? &main->OwnReadsSession() : main;
        const TDBWaitHook kept = waits->WaitHook();
        waits->SetWaitHook(hook);
        // Guards run in reverse order: the queries are closed first, then the own-reads scope
        // ends, and the session gets its former hook back last. Closing thus still happens under
        // the probes' conditions.
        const auto restore = qScopeGuard([waits, kept] { waits->SetWaitHook(kept); });
        const TDBConnection::TOwnReads own(main);
        // Names go where the server would take the user's next statement's: the schema of the
        // session's search path, whatever the user set since the logon.
        if (const std::optional<TDBConnection::TSearchPath> path = main->SearchPath())
            input.Schema = path->current;
        TDBQuery &keys = keyQueryOf(window, main);
        // Closed, the queries belong to the window's session alone again.
        const auto closed = qScopeGuard([&] {
            for (TDBQuery *query : {Request.Query, &keys}) {
                // The guard may run while another exception is on its way, and an exception
                // leaving its destructor would end the program.
                try {
                    query->Close();
                } catch (const EDBError &) {
                    // A session gone meanwhile: what the probes met says so.
                }
            }
        });
        candidates = CollectCodeAssist(input, *Request.Query, keys);
    } catch (const EDBError &) {
        wait.Replay(memo);
        // Giving up breaks off the running statement, which surfaces as a database error. The user
        // asked for that or the time ran out, so it is not reported; any other database error is
        // passed on.
        if (wait.GaveUp())
            return;
        throw;
    } catch (...) {
        wait.Replay(memo);
        throw;
    }
    // From here on the program handles input normally again, which the list needs in order to take
    // keys.
    wait.Stop();
    // Covers every return below. The events are posted, so they reach the editor after this
    // routine has returned to the event loop.
    const auto replay = qScopeGuard([&wait, &memo] { wait.Replay(memo); });
    // Keys typed on meanwhile go on as typed: a list opened now would take them as a
    // choice (a blank accepts), though the user never saw it.
    if (!memo || !window || memo->CodeAssist || wait.GaveUp() || wait.TypedOn() || candidates.Captions.isEmpty())
        return;

    auto *list = new TktCodeAssist(memo, window, Request.X, Request.Y);
    // Marks the editor as having a list; the test at the top of this routine then turns away
    // further requests.
    memo->CodeAssist = list;
    if (frmMain)
        list->SmallImages = frmMain->imgMain;
    // The widths kept with the editor are used where there are any, otherwise 125 and 90.
    list->AddColumn(candidates.Columns ? QStringLiteral("列名") : QStringLiteral("オブジェクト名"),
                    memo->CASize.ColumnWidth.value(0, 125));
    list->AddColumn(candidates.Columns ? QStringLiteral("データ型") : QStringLiteral("タイプ"),
                    memo->CASize.ColumnWidth.value(1, 90));
    list->CaptionList = std::move(candidates.Captions);
    list->SubItemList = std::move(candidates.SubItems);
    list->ImageList = std::move(candidates.Images);
    // The typed prefix has to be set before ShowItems, since the count tested afterwards depends
    // on it.
    if (!candidates.Prefix.isEmpty())
        list->SetBuffer(candidates.Prefix);
    list->ShowItems();
    // A prefix that no candidate begins with shows no list.
    if (list->topLevelItemCount() == 0) {
        memo->CloseCodeAssist();
        return;
    }
    list->Present();
}

// Gathers what a request needs from the window. Without an owner the server data keep their
// defaults. The schema set here is a fallback: ShowCodeAssist replaces it when the session's
// search path can be read.
TCodeAssistRequest MakeCodeAssistRequest(TktMemo *Editor, QWidget *Window, TDBQuery *Query, int X, int Y,
                                         TktDBForm *Owner)
{
    TCodeAssistRequest request;
    request.Editor = Editor;
    request.Window = Window;
    request.Query = Query;
    request.X = X;
    request.Y = Y;
    if (Owner) {
        request.PostgresPlus = Owner->g_bPostgresPlus;
        request.DBVer = Owner->DBVer;
        request.Schema = Owner->ConnectionParam(QStringLiteral("MetaDefSchema"));
        // The owner need not be an object window; for other forms the cast gives null and DBAMode
        // keeps its default.
        if (auto *object = qobject_cast<TfrmObject *>(Owner))
            request.DBAMode = object->DBAMODE;
    }
    return request;
}

void InstallCodeAssist()
{
    // Hands over a plain function pointer, so the code that calls the handler needs no knowledge
    // of the probes or the list.
    SetCodeAssistHandler(&ShowCodeAssist);
}
